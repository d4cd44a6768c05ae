// What the elements the runtime draws say to assistive technology and how
// they answer the keyboard: an element with a tap handler becomes a button
// that Tab reaches and Enter or Space activates, built-in controls carry
// the roles of their patterns, and an image without a text is decorative.
// An author's own role, tabindex and aria-* attributes always win.

/**
 * Whether an author's attribute describes the element to assistive
 * technology, and so goes onto the drawn element as it is, controls too.
 * @param {string} lower the attribute name in lower case
 * @returns {boolean}
 */
function isAccessibilityAttribute(lower) {
  return lower === 'role' || lower === 'tabindex' || lower.startsWith('aria-');
}

// Elements the browser itself focuses and activates from the keyboard.
const NATIVELY_ACTIVATED = { button: true, input: true, textarea: true, navigator: true };

// The default attributes of a built-in element, whether Tab stops at it,
// and the name it has when the author gives it none (aria-label or
// aria-labelledby).
const CONTROL_ROLES = {
  switch: { role: 'switch' },
  'checkbox-group': { role: 'group' },
  'radio-group': { role: 'radiogroup' },
  picker: { role: 'button', focusable: true, 'aria-haspopup': 'dialog' },
  slider: { role: 'slider', focusable: true, label: 'Slider' },
  progress: { role: 'progressbar', 'aria-valuemin': '0', 'aria-valuemax': '100', label: 'Progress' },
  swiper: { role: 'region', focusable: true, 'aria-roledescription': 'carousel', label: 'Slides' }
};

/**
 * Fills in the attributes a rendered element lacks for assistive
 * technology. Runs once its children are rendered.
 * @param {object} vnode the virtual element, its attrs set from the template
 * @param {string} identity where the element stands in the page's tree
 */
function describeForAssistiveTech(vnode, identity) {
  const attrs = vnode.attrs;
  const given = CONTROL_ROLES[vnode.tag];
  if (given) {
    for (const name of Object.keys(given)) {
      if (name !== 'focusable' && name !== 'label' && attrs[name] === undefined) attrs[name] = given[name];
    }
    if (given.focusable && attrs.tabindex === undefined) attrs.tabindex = '0';
    if (given.label && !attrs['aria-label'] && !attrs['aria-labelledby']) attrs['aria-label'] = given.label;
  }
  if (vnode.tag === 'image' && attrs.alt === undefined && !attrs['aria-label'] && !attrs['aria-labelledby']) {
    attrs.alt = '';
  }
  if (vnode.tag === 'icon' && attrs.role === undefined) {
    if (attrs['aria-label']) attrs.role = 'img';
    else attrs['aria-hidden'] = 'true';
  }
  if (vnode.tag === 'radio-group') nameRadios(vnode.children, 'qv-radio-' + identity);
  if (hasTapHandler(vnode) && !NATIVELY_ACTIVATED[vnode.tag] && !CONTROL_ROLES[vnode.tag]) {
    if (attrs.tabindex === undefined) attrs.tabindex = '0';
    // A button's content is presentational, so an element that holds
    // controls of its own stays what it is and is only made reachable.
    if (attrs.role === undefined && !holdsControls(vnode.children)) attrs.role = 'button';
  }
}

function hasTapHandler(vnode) {
  return Boolean(vnode.events && vnode.events.tap);
}

function isInteractive(vnode) {
  return Boolean(NATIVELY_ACTIVATED[vnode.tag] || CONTROL_ROLES[vnode.tag] && CONTROL_ROLES[vnode.tag].focusable ||
    vnode.tag === 'switch' || vnode.tag === 'checkbox' || vnode.tag === 'radio' || hasTapHandler(vnode) ||
    vnode.component);
}

function holdsControls(children) {
  return (children || []).some(function (child) {
    return child.tag !== undefined && (isInteractive(child) || holdsControls(child.children));
  });
}

// The radios of one group share a name, so that the browser moves between
// them with the arrow keys and Tab stops at the checked one only.
function nameRadios(children, name) {
  for (const child of children || []) {
    // A copy: elements that showed the same attributes share the object.
    if (child.tag === 'radio') child.attrs = Object.assign({}, child.attrs, { name: name });
    else if (child.tag !== 'radio-group') nameRadios(child.children, name);
  }
}

/**
 * Enter or Space on an element the runtime made a button clicks it, as the
 * browser does for its own buttons; the click then reaches the page as a
 * tap. Space acts when it is let go, and keeps the page from scrolling.
 * @param {KeyboardEvent} event a keydown or keyup of the document
 */
function activateByKeyboard(event) {
  if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
  const el = (event.composedPath && event.composedPath()[0]) || event.target;
  const vnode = el ? renderedOf(el) : undefined;
  if (!vnode || NATIVELY_ACTIVATED[vnode.tag] || !(hasTapHandler(vnode) || vnode.tag === 'picker')) return;
  const enter = event.key === 'Enter';
  const space = event.key === ' ' || event.key === 'Spacebar';
  if (!enter && !space) return;
  event.preventDefault();
  if (event.repeat) return;
  if ((enter && event.type === 'keydown') || (space && event.type === 'keyup')) el.click();
}
