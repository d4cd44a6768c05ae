// Patching: brings the children of a real parent from the old virtual list
// to the new one, reusing elements wherever the tag (and key) match.

function createNode(vnode, doc) {
  if (vnode.tag === undefined) {
    vnode.el = doc.createTextNode(vnode.text);
    return vnode.el;
  }
  const el = doc.createElement(HTML_TAG[vnode.tag] || 'div');
  if (vnode.tag === 'switch' || vnode.tag === 'checkbox') el.setAttribute('type', 'checkbox');
  if (vnode.tag === 'radio') el.setAttribute('type', 'radio');
  vnode.el = el;
  const control = CONTROLS[vnode.tag];
  if (control && control.create && doc.defaultView) control.create(el, vnode, doc);
  updateElement(el, null, vnode);
  patchChildren(contentOf(el), [], vnode.children, doc);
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

function updateElement(el, old, vnode) {
  const oldAttrs = old ? old.attrs : {};
  for (const name of Object.keys(oldAttrs)) {
    if (!(name in vnode.attrs)) el.removeAttribute(name);
  }
  for (const name of Object.keys(vnode.attrs)) {
    if (oldAttrs[name] !== vnode.attrs[name]) el.setAttribute(name, vnode.attrs[name]);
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
  el.__qv = vnode;
  if (vnode.tag === 'textarea' && el.classList) fitTextarea(el);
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

function sameKind(a, b) {
  if (a.tag === undefined || b.tag === undefined) return a.tag === b.tag;
  return a.tag === b.tag && a.key === b.key;
}

function patchChildren(parent, oldList, newList, doc) {
  const keyed = new Map();
  const unkeyed = [];
  for (const old of oldList) {
    if (old.key) keyed.set(old.tag + '\u0000' + old.key, old);
    else unkeyed.push(old);
  }
  const used = new Set();
  let scan = 0;
  for (const vnode of newList) {
    let match = null;
    if (vnode.key) {
      match = keyed.get(vnode.tag + '\u0000' + vnode.key) || null;
    } else {
      // Unkeyed nodes pair up in order, skipping old nodes of another kind.
      for (let j = scan; j < unkeyed.length; j++) {
        if (!used.has(unkeyed[j]) && sameKind(unkeyed[j], vnode)) {
          match = unkeyed[j];
          scan = j + 1;
          break;
        }
      }
    }
    if (match && !used.has(match)) {
      used.add(match);
      vnode.el = match.el;
      if (vnode.tag === undefined) {
        if (match.text !== vnode.text) vnode.el.nodeValue = vnode.text;
      } else {
        updateElement(vnode.el, match, vnode);
        patchChildren(contentOf(vnode.el), match.children, vnode.children, doc);
        if (vnode.component && hooks.updateComponent) hooks.updateComponent(match, vnode);
        const control = CONTROLS[vnode.tag];
        if (control && doc.defaultView) control.update(vnode.el, vnode, match, doc);
        if (vnode.tag === 'rich-text' && doc.defaultView) updateRichText(vnode.el, vnode, match, doc);
      }
    } else {
      createNode(vnode, doc);
    }
  }
  for (const old of oldList) {
    if (used.has(old)) continue;
    releaseTree(old);
    if (old.el && old.el.parentNode === parent) parent.removeChild(old.el);
  }
  for (let i = 0; i < newList.length; i++) {
    const el = newList[i].el;
    const current = parent.childNodes[i];
    if (current !== el) parent.insertBefore(el, current || null);
  }
}
