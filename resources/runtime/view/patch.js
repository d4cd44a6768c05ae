// Patching: brings the children of a real parent from the old virtual list
// to the new one, reusing elements wherever the tag (and key) match.

// listed: whether the parent's rendered element lists the node among its
// children (see renderedOf).
function createNode(vnode, doc, listed) {
  if (vnode.tag === undefined) {
    vnode.el = doc.createTextNode(shownText(vnode.text));
    return vnode.el;
  }
  const el = doc.createElement(HTML_TAG[vnode.tag] || 'div');
  if (vnode.tag === 'switch' || vnode.tag === 'checkbox') el.setAttribute('type', 'checkbox');
  if (vnode.tag === 'radio') el.setAttribute('type', 'radio');
  vnode.el = el;
  const control = CONTROLS[vnode.tag];
  if (control && control.create && doc.defaultView) control.create(el, vnode, doc);
  updateElement(el, null, vnode, listed);
  if (vnode.text !== undefined) {
    if (vnode.text !== '') el.textContent = shownText(vnode.text);
  } else {
    patchChildren(contentOf(el), [], vnode.children, doc, false);
  }
  if (control && doc.defaultView) control.update(el, vnode, null, doc);
  if (vnode.tag === 'rich-text' && doc.defaultView) updateRichText(el, vnode, null, doc);
  if (vnode.component && hooks.mountComponent) hooks.mountComponent(el, vnode);
  return el;
}

// Where an element's rendered children go: a control with parts of its
// own (a swiper's sliding track) names the part that holds them.
function contentOf(el) {
  return el.__qvContent || el;
}

// What the page in the browser does for custom components: an element
// is only their host, filled by the component's own rendering.
const hooks = { mountComponent: null, updateComponent: null, releaseComponent: null };

// Lets go of the components of a subtree that leaves the page.
function releaseTree(vnode) {
  if (vnode.component && hooks.releaseComponent) hooks.releaseComponent(vnode);
  const control = vnode.tag && CONTROLS[vnode.tag];
  if (control && control.release && vnode.el) control.release(vnode.el);
  if (vnode.children) vnode.children.forEach(releaseTree);
}

function updateElement(el, old, vnode, listed) {
  const oldAttrs = old ? old.attrs : {};
  for (const name of Object.keys(oldAttrs)) {
    if (!(name in vnode.attrs)) el.removeAttribute(name);
  }
  for (const name of Object.keys(vnode.attrs)) {
    const value = vnode.attrs[name];
    // A data attribute bound to nothing is there all the same, empty.
    if (oldAttrs[name] !== value || (value === undefined && !(name in oldAttrs))) el.setAttribute(name, shownText(value));
  }
  const oldProps = old ? old.props : {};
  for (const name of Object.keys(oldProps)) {
    if (!(name in vnode.props)) el[name] = name === 'value' ? '' : false;
  }
  for (const name of Object.keys(vnode.props)) {
    if (name === 'value') {
      // Between changes of the page's value the field is the user's: a
      // render for other data must not put back a value typed over since.
      if (old && old.props.value === vnode.props.value) continue;
      if (isEchoOfTyping(el, vnode.props.value)) continue;
    }
    // A box the user ticked keeps its state until the page's data says
    // something new about it.
    if (name === 'checked' && old && old.props.checked === vnode.props.checked) continue;
    // Compare with the element itself: the user may have typed since.
    if (el[name] !== vnode.props[name]) el[name] = vnode.props[name];
  }
  if (!(listed && isPlainLeaf(vnode)) || el.__qv !== undefined) el.__qv = vnode;
  if (vnode.tag === 'textarea' && el.classList) fitTextarea(el);
}

// Events and queries find the rendered element of a DOM element through
// the element's own link to it, except for a plain leaf (a view or text
// with no elements inside, which no control, component or form looks for)
// whose parent's rendered element lists it: that one is found among its
// parent's children, and a list of many rows of cells keeps a link per row
// rather than one per cell.
function isPlainLeaf(vnode) {
  return (vnode.tag === 'text' || vnode.tag === 'view') && vnode.children.length === 0 && !vnode.component;
}

/**
 * The rendered element a DOM element shows, or undefined for a node the
 * runtime did not render.
 * @param {Node} el
 */
function renderedOf(el) {
  const own = el.__qv;
  if (own !== undefined) return own;
  const parent = el.parentNode;
  const holder = parent ? parent.__qv : undefined;
  if (holder === undefined) return undefined;
  const children = holder.children;
  for (let i = 0; i < children.length; i++) if (children[i].el === el) return children[i];
  return undefined;
}

// A page that stores every keystroke sends each typed value back. Writing
// such an echo into a field the user has typed further into would undo
// the newer keystrokes, so values the user typed are recorded (see
// dispatchDomEvent) and an echo of one of them is not written. Echoes come
// back in the order of the keystrokes, so an echo answers the oldest
// pending value equal to it: a value typed twice ("a", "", "a") must not
// take the later entries with it.
function rememberTyped(el, value) {
  const typed = el.__qvTyped || (el.__qvTyped = []);
  typed.push(value);
  if (typed.length > 50) typed.shift();
}

function isEchoOfTyping(el, value) {
  const typed = el.__qvTyped;
  if (!typed) return false;
  const at = typed.indexOf(value);
  if (at < 0) {
    typed.length = 0;
    return false;
  }
  typed.splice(0, at + 1);
  return true;
}

// An element is kept only for what the same template element renders (the
// same branch of a condition, the same list) with the same key: anything
// else is made anew, as a fresh render would make it.
function sameKind(a, b) {
  if (a.tag === undefined || b.tag === undefined) return a.tag === b.tag;
  return a.tag === b.tag && a.key === b.key && a.source === b.source;
}

/**
 * Brings the children of parent from the old virtual list to the new one.
 * Nodes pair up by kind and key; the common ends of the lists are patched
 * in place, and in the rest the nodes that keep their order (the longest
 * increasing run of old positions) stay where they are, so a swap moves two
 * elements and a removal removes one.
 * @param {Node} parent the real element whose children the lists describe
 * @param {Array<object>} oldList what parent shows now
 * @param {Array<object>} newList what it is to show; nodes are made or
 *   take the elements of the old ones they pair with
 * @param {Document} doc
 * @param {boolean} [sameItem] whether parent shows the same list item as
 *   when it was rendered last (see canReuse)
 */
function patchChildren(parent, oldList, newList, doc, sameItem) {
  const oldEnd = oldList.length;
  const newEnd = newList.length;
  const owner = parent.__qv;
  const listed = owner !== undefined && owner.children === newList;
  if (oldEnd === 0) {
    for (let i = 0; i < newEnd; i++) parent.appendChild(createNode(materialize(newList, i), doc, listed));
    return;
  }
  // Whatever follows the list in parent stays after it.
  const tail = oldList[oldEnd - 1].el ? oldList[oldEnd - 1].el.nextSibling : null;
  if (newEnd === 0) {
    removeAll(parent, oldList, tail);
    return;
  }
  let start = 0;
  while (start < oldEnd && start < newEnd && sameKind(oldList[start], newList[start])) {
    patchNode(oldList[start], newList, start, doc, sameItem, listed);
    start++;
  }
  let oldLast = oldEnd - 1;
  let newLast = newEnd - 1;
  while (oldLast >= start && newLast >= start && sameKind(oldList[oldLast], newList[newLast])) {
    patchNode(oldList[oldLast], newList, newLast, doc, sameItem, listed);
    oldLast--;
    newLast--;
  }
  if (start > oldLast && start > newLast) return;
  const anchor = newLast + 1 < newEnd ? newList[newLast + 1].el : tail;
  const taken = new Uint8Array(oldLast - start + 1);
  const oldAt = pairMiddle(oldList, start, oldLast, newList, start, newLast, taken);
  for (let i = start; i <= oldLast; i++) {
    if (taken[i - start]) continue;
    releaseTree(oldList[i]);
    if (oldList[i].el && oldList[i].el.parentNode === parent) parent.removeChild(oldList[i].el);
  }
  const stays = staying(parent, oldList, oldAt);
  let before = anchor;
  for (let j = newLast; j >= start; j--) {
    const at = oldAt[j - start];
    if (at < 0) {
      parent.insertBefore(createNode(materialize(newList, j), doc, listed), before);
    } else {
      patchNode(oldList[at], newList, j, doc, sameItem, listed);
      if (!stays[j - start]) parent.insertBefore(newList[j].el, before);
    }
    before = newList[j].el;
  }
}

// Empties parent of the old list's nodes at once when they are all it holds.
function removeAll(parent, oldList, tail) {
  for (let i = 0; i < oldList.length; i++) releaseTree(oldList[i]);
  if (tail === null && parent.childNodes.length === oldList.length) {
    parent.textContent = '';
    return;
  }
  for (let i = 0; i < oldList.length; i++) {
    if (oldList[i].el && oldList[i].el.parentNode === parent) parent.removeChild(oldList[i].el);
  }
}

/**
 * Pairs the new nodes newList[newStart..newLast] with old nodes of
 * oldList[oldStart..oldLast]: keyed ones by key, the others in order,
 * skipping old nodes of another kind. Marks each paired old node in taken
 * (by its position from oldStart) and returns, for each of the new nodes,
 * its old position or -1.
 */
function pairMiddle(oldList, oldStart, oldLast, newList, newStart, newLast, taken) {
  const oldAt = new Int32Array(newLast - newStart + 1).fill(-1);
  let keyed = null;
  for (let i = oldStart; i <= oldLast; i++) {
    const key = oldList[i].key;
    if (key === null || key === undefined) continue;
    keyed = keyed || new Map();
    // Two lists of one parent may share keys: such a key finds its node
    // by a search among the old nodes of that key.
    keyed.set(key, keyed.has(key) ? -2 : i);
  }
  let scan = oldStart;
  for (let j = newStart; j <= newLast; j++) {
    const vnode = newList[j];
    let found = -1;
    if (vnode.key !== null && vnode.key !== undefined) {
      const at = keyed ? keyed.get(vnode.key) : undefined;
      if (at === -2) found = findKind(oldList, oldStart, oldLast, vnode, taken);
      else if (at !== undefined && !taken[at - oldStart] && sameKind(oldList[at], vnode)) found = at;
    } else {
      for (let i = scan; i <= oldLast; i++) {
        if ((oldList[i].key === null || oldList[i].key === undefined) && !taken[i - oldStart] && sameKind(oldList[i], vnode)) {
          found = i;
          scan = i + 1;
          break;
        }
      }
    }
    if (found >= 0) {
      taken[found - oldStart] = 1;
      oldAt[j - newStart] = found;
    }
  }
  return oldAt;
}

function findKind(oldList, from, last, vnode, taken) {
  for (let i = from; i <= last; i++) {
    if (!taken[i - from] && sameKind(oldList[i], vnode)) return i;
  }
  return -1;
}

/**
 * Which of the paired nodes stay where they are: one longest run of
 * increasing old positions, and one through the node that holds the focus
 * when there is one, since moving that node would take the focus from the
 * field the user is typing into.
 * @param {Node} parent
 * @param {Array<object>} oldList
 * @param {Int32Array} oldAt old positions of the new nodes, -1 for none
 * @returns {Uint8Array} 1 for the nodes that stay
 */
function staying(parent, oldList, oldAt) {
  const holder = focusHolder(parent);
  const pinned = holder ? oldAt.findIndex(function (at) { return at >= 0 && oldList[at].el === holder; }) : -1;
  if (pinned < 0) return increasingRun(oldAt);
  // Nodes on the wrong side of the pinned one move in any case; a longest
  // run of the rest passes through it.
  const mark = oldAt[pinned];
  return increasingRun(oldAt.map(function (at, j) { return (j < pinned && at > mark) || (j > pinned && at < mark) ? -1 : at; }));
}

/**
 * The child of parent that is or holds the focused element, or null.
 * @param {Node} parent
 */
function focusHolder(parent) {
  const tree = parent.getRootNode ? parent.getRootNode() : null;
  let el = tree ? tree.activeElement : null;
  while (el && el.parentNode !== parent) el = el.parentNode;
  return el || null;
}

/**
 * Which entries of positions (old positions, -1 for none) belong to one
 * longest strictly increasing run: those nodes keep their order and need
 * not move. Patience sorting with back links, O(n log n).
 * @param {Int32Array} positions
 * @returns {Uint8Array} 1 for the entries of the run
 */
function increasingRun(positions) {
  const n = positions.length;
  const previous = new Int32Array(n);
  const tails = new Int32Array(n); // index of the smallest tail of each length
  let length = 0;
  for (let i = 0; i < n; i++) {
    const value = positions[i];
    if (value < 0) continue;
    let low = 0;
    let high = length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (positions[tails[mid]] < value) low = mid + 1;
      else high = mid;
    }
    previous[i] = low > 0 ? tails[low - 1] : -1;
    tails[low] = i;
    if (low === length) length++;
  }
  const run = new Uint8Array(n);
  for (let i = length > 0 ? tails[length - 1] : -1; i >= 0; i = previous[i]) run[i] = 1;
  return run;
}

// Patches the old node's element to show newList[at], which takes the
// element over (or, when it is a stand-in for an unchanged part, the old
// node itself).
function patchNode(old, newList, at, doc, sameItem, listed) {
  const vnode = newList[at];
  if (vnode.stub) {
    if (canReuse(old, vnode, sameItem)) {
      newList[at] = old;
      return;
    }
    newList[at] = renderStub(vnode);
  }
  updateNode(old, newList[at], doc, sameItem, listed);
}

// sameItem: as for patchChildren, of the node's parent; a list's element
// tells it anew for its children. listed: as for createNode.
function updateNode(match, vnode, doc, sameItem, listed) {
  vnode.el = match.el;
  if (vnode.tag === undefined) {
    if (match.text !== vnode.text) vnode.el.nodeValue = shownText(vnode.text);
    return;
  }
  updateElement(vnode.el, match, vnode, listed);
  if (vnode.text !== undefined) {
    if (match.text !== vnode.text) writeText(vnode.el, shownText(vnode.text));
  } else {
    patchChildren(contentOf(vnode.el), match.children, vnode.children, doc, showsSameItem(match, vnode, sameItem));
  }
  if (vnode.component && hooks.updateComponent) hooks.updateComponent(match, vnode);
  const control = CONTROLS[vnode.tag];
  if (control && doc.defaultView) control.update(vnode.el, vnode, match, doc);
  if (vnode.tag === 'rich-text' && doc.defaultView) updateRichText(vnode.el, vnode, match, doc);
}

// An element that holds one text (see holdsTextOnly) keeps its text node
// when the text changes, as a text of its own would be kept.
function writeText(el, text) {
  const only = el.firstChild;
  if (only !== null && only === el.lastChild && typeof only.nodeValue === 'string' && text !== '') only.nodeValue = text;
  else el.textContent = text;
}

// Whether vnode, which takes over match's element, shows the same list item
// as match did (for a list's element; any other passes on its parent's).
function showsSameItem(match, vnode, sameItem) {
  const node = vnode.source;
  if (node.for === undefined) return Boolean(sameItem);
  const reads = templateReads(node);
  if (!reads || match.item !== vnode.item) return false;
  return !reads.index || match.index === vnode.index;
}

// The node at newList[at], rendered in full when it is a stand-in.
function materialize(newList, at) {
  if (newList[at].stub) newList[at] = renderStub(newList[at]);
  return newList[at];
}
