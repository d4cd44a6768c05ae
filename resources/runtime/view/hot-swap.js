// A new build's templates taken by the open page in place: the page keeps
// its data, its scroll position and what was typed.  Only serve --watch
// asks for it, through the shell; the new templates come from the
// server's own compiled build: its page frame as data in the message,
// which the shell takes from the server's news of the build, or else
// /page-frame.js itself.

/**
 * Pairs the nodes of an old template with those of its new build that
 * stand in the same place: siblings are matched from the front and from
 * the back while they agree, so that one inserted or removed element
 * leaves the others paired.
 * @param {Array} before the old list of nodes
 * @param {Array} after the new list of nodes
 * @param {Map} pairs receives old node -> new node
 */
function pairTemplateNodes(before, after, pairs) {
  if (!Array.isArray(before) || !Array.isArray(after)) return;
  let front = 0;
  while (front < before.length && front < after.length && pairNode(before[front], after[front], pairs)) front++;
  let back = 1;
  while (back <= before.length - front && back <= after.length - front &&
         pairNode(before[before.length - back], after[after.length - back], pairs)) back++;
}

// The same kind of node: text for text, an element of the same tag under
// the same condition or list, that holds its text the same way (see
// holdsTextOnly), since patching takes an element's shape from its
// template node.
function pairNode(a, b, pairs) {
  if (!a || !b || a.tag !== b.tag || (a.text !== undefined) !== (b.text !== undefined)) return false;
  if (a.tag !== undefined && holdsTextOnly(a) !== holdsTextOnly(b)) return false;
  for (const control of ['if', 'elif', 'else', 'for']) {
    if ((a[control] === undefined) !== (b[control] === undefined)) return false;
  }
  if (a.component !== b.component) return false;
  if (a.tag !== undefined) pairs.set(a, b);
  pairTemplateNodes(a.children || [], b.children || [], pairs);
  return true;
}

// Every list of named templates, by the same name, paired.
function pairNamedTemplates(before, after, pairs) {
  for (const name of Object.keys(before || {})) {
    if (after && Object.prototype.hasOwnProperty.call(after, name)) pairTemplateNodes(before[name], after[name], pairs);
  }
}

/**
 * Points each rendered node at the new template node that stands where
 * its old one stood, so that patching keeps its element; a node whose
 * template node has no partner is rendered anew.
 * @param {Array} tree rendered nodes
 * @param {Map} pairs old template node -> new template node
 */
function carryRenderedNodes(tree, pairs) {
  for (const vnode of tree) {
    if (vnode.source && pairs.has(vnode.source)) vnode.source = pairs.get(vnode.source);
    if (vnode.children) carryRenderedNodes(vnode.children, pairs);
  }
}

/**
 * The page frame's parts as data, each an object; null when the message
 * brings none, or one of another shape.
 * @param {*} frame
 * @returns {?{templates: object, namedTemplates: object, components: object}}
 */
function pageFrameOf(frame) {
  const isObject = function (value) { return value !== null && typeof value === 'object' && !Array.isArray(value); };
  if (!isObject(frame) || !isObject(frame.templates) || !isObject(frame.namedTemplates) || !isObject(frame.components)) {
    return null;
  }
  return frame;
}

/**
 * Takes the new build's templates and renders the page and its component
 * instances with their data again.
 * @param {number} build the build's number, which keeps caches from
 *   answering with the build before
 * @param {?object} frame the new page frame, when the message brought it
 * @param {function(boolean)} done told whether the page took them
 */
function swapTemplates(build, frame, done) {
  const doc = root.document;
  const before = {
    templates: Object.assign({}, state.templates),
    namedTemplates: Object.assign({}, state.namedTemplates),
    components: Object.assign({}, state.components)
  };
  const rerender = function () {
    const pairs = new Map();
    pairTemplateNodes(before.templates[pagePath()], state.templates[pagePath()], pairs);
    pairNamedTemplates(before.namedTemplates[pagePath()], state.namedTemplates[pagePath()], pairs);
    for (const path of Object.keys(before.components)) {
      const old = before.components[path];
      const fresh = state.components[path];
      if (!fresh || fresh === old) continue;
      pairTemplateNodes(old.tree, fresh.tree, pairs);
      pairNamedTemplates(old.templates, fresh.templates, pairs);
    }
    carryRenderedNodes(state.tree, pairs);
    componentInstances.forEach(function (instance) {
      const fresh = state.components[instance.path];
      if (!fresh || fresh === instance.definition) return;
      instance.definition = fresh;
      instance.style.textContent = componentStyle(fresh);
      carryRenderedNodes(instance.tree, pairs);
      renderComponent(instance);
    });
    renderPage();
    done(true);
  };
  if (frame) {
    Object.assign(state.templates, frame.templates);
    Object.assign(state.namedTemplates, frame.namedTemplates);
    Object.assign(state.components, frame.components);
    rerender();
    return;
  }
  const script = doc.createElement('script');
  script.src = '/page-frame.js?build=' + build;
  script.onerror = function () { script.remove(); done(false); };
  script.onload = function () {
    script.remove();
    rerender();
  };
  doc.head.appendChild(script);
}

/**
 * What the shell sends when a new build changed templates: the page takes
 * them and answers whether it could.
 * @param {{build: number, templates: boolean, frame: (object|undefined)}} message
 */
function onHotSwap(message) {
  const build = message.build;
  const answer = function (ok) { send({ sdkName: MESSAGES.hotSwapResult, ok: ok }); };
  if (!Number.isSafeInteger(build) || build < 0) {
    answer(false);
    return;
  }
  if (message.templates === true) swapTemplates(build, pageFrameOf(message.frame), answer);
  else answer(true);
}
