// Focus inside a dialog: while a modal dialog, an action sheet or a
// picker's sheet is open, the keyboard stays in it and the rest of the
// document is inert; Escape closes it, and focus goes back to where it was.

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), textarea:not([disabled]), ' +
  '[tabindex]:not([tabindex="-1"])';

// The focused element, inside the frame that holds it: making the rest of
// the document inert takes the focus out of its frames, so a dialog gives
// it back to the element itself, not to the frame.
function innermostFocus(doc) {
  let el = doc.activeElement;
  try {
    while (el && el.contentDocument && el.contentDocument.activeElement &&
        el.contentDocument.activeElement !== el.contentDocument.body) {
      el = el.contentDocument.activeElement;
    }
  } catch (error) {
    // A frame of another origin: its own element is as far as one sees.
  }
  return el;
}

/**
 * Keeps focus inside container until the returned function is called.
 * @param {Element} container the open dialog, already in the document
 * @param {{initial?: Element, onEscape: function(): void}} options initial
 *   is focused first (else the first focusable element inside); onEscape
 *   closes the dialog, and is expected to release the trap
 * @returns {function(): void} release: undoes the trap and gives focus back
 */
function trapFocus(container, options) {
  const doc = container.ownerDocument;
  const returnTo = innermostFocus(doc);
  const madeInert = [];
  for (let el = container; el && el.parentElement && el !== doc.body; el = el.parentElement) {
    for (const sibling of Array.from(el.parentElement.children)) {
      if (sibling === el || sibling.inert || sibling.tagName === 'SCRIPT') continue;
      sibling.inert = true;
      madeInert.push(sibling);
    }
  }
  function focusables() {
    return Array.from(container.querySelectorAll(FOCUSABLE)).filter(function (el) { return !el.inert; });
  }
  function onKey(event) {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      options.onEscape();
      return;
    }
    if (event.key !== 'Tab') return;
    const list = focusables();
    if (list.length === 0) return;
    const first = list[0];
    const last = list[list.length - 1];
    if (event.shiftKey && doc.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && doc.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  }
  container.addEventListener('keydown', onKey);
  const initial = options.initial || focusables()[0];
  if (initial) initial.focus();
  let released = false;
  return function release() {
    if (released) return;
    released = true;
    container.removeEventListener('keydown', onKey);
    madeInert.forEach(function (el) { el.inert = false; });
    if (returnTo && returnTo.isConnected && typeof returnTo.focus === 'function') returnTo.focus();
  };
}
