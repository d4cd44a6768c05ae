// Rendering: template tree + data -> virtual nodes.
//
// A virtual element is an ElementNode; a virtual text: {text, el}. Blocks
// dissolve into their parent.

// The text a template text node shows. A number stays a number until it is
// written into the page (see shownText): a list of many numbered rows then
// keeps no string per row.
function textOf(node, scope) {
  const v = bindingValue(node.text, scope);
  return v == null ? '' : typeof v === 'number' ? v : typeof v === 'object' ? JSON.stringify(v) : String(v);
}

const HTML_TAG = {
  view: 'div', text: 'span', image: 'img', button: 'button', input: 'input',
  switch: 'input', navigator: 'a', 'scroll-view': 'div', icon: 'i', slot: 'slot',
  textarea: 'textarea', checkbox: 'input', radio: 'input', label: 'label', 'rich-text': 'div'
};

/**
 * Renders template nodes with a scope into virtual nodes.
 * @param {Array<object>} nodes the template
 * @param {object} scope the data
 * @param {{changed?: object}} [options] `changed`, when given, holds the
 *   names of the data's members that changed since the render whose nodes
 *   the result will be patched against: parts that read none of them come
 *   out as stand-ins that take the old nodes over (see templateReads).
 */
function render(nodes, scope, options) {
  const out = [];
  notePlaceRoot(nodes);
  if (options) notePlaceRoot(options.templates);
  noteTemplateReads(nodes);
  renderList(nodes, scope, out, '', options || {});
  return out;
}

// keyPrefix: where the nodes stand in the page's tree (see renderOne).
function renderList(nodes, scope, out, keyPrefix, options) {
  let chainTaken = false;
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i];
    if (node.for !== undefined) {
      // A condition on a repeated element is tested for each item.
      chainTaken = false;
      renderRepeated(node, scope, out, keyPrefix + i + '/', options);
      continue;
    }
    if (node.elif !== undefined || node.else) {
      if (chainTaken) continue;
      if (node.elif !== undefined && !evaluateSource(node.elif, scope, node)) continue;
      chainTaken = true;
    } else if (node.if !== undefined) {
      chainTaken = Boolean(evaluateSource(node.if, scope, node));
      if (!chainTaken) continue;
    }
    renderOne(node, scope, out, keyPrefix + i, null, options);
  }
}

function renderRepeated(node, scope, out, keyPrefix, options) {
  const items = evaluateSource(node.for, scope, node);
  const itemName = node.item || 'item';
  const indexName = node.index || 'index';
  const each = function (item, index) {
    const itemScope = Object.create(scope);
    itemScope[itemName] = item;
    itemScope[indexName] = index;
    if (node.if !== undefined && !evaluateSource(node.if, itemScope, node)) return;
    let key = null;
    if (node.key) {
      const k = node.key === '*this' ? item : item != null ? item[node.key] : undefined;
      if (k !== undefined && k !== null) key = typeof k === 'number' || typeof k === 'string' ? k : String(k);
    }
    const at = out.length;
    renderOne(node, itemScope, out, keyPrefix + (key !== null ? 'k:' + key : 'i:' + index), key, options);
    // What the item's element was rendered from, to tell next time
    // whether it can stay as it is.
    if (out.length === at + 1 && out[at].tag !== undefined) {
      out[at].item = item;
      out[at].index = index;
    }
  };
  if (typeof items === 'number') {
    for (let n = 0; n < Math.floor(items); n++) each(n, n);
  } else if (Array.isArray(items)) {
    for (let n = 0; n < items.length; n++) each(items[n], n);
  } else if (items && typeof items === 'object') {
    for (const name of Object.keys(items)) each(items[name], name);
  }
}

// identity: where the node stands in the page's tree, unique in the page.
function renderOne(node, scope, out, identity, key, options) {
  if (node.text !== undefined) {
    out.push({ text: textOf(node, scope), el: null });
    return;
  }
  if (node.tag === 'block' || node.tag === 'template') {
    const start = out.length;
    if (node.tag === 'block') renderList(node.children || [], scope, out, identity + '.', options);
    else renderTemplateUse(node, scope, out, identity, options);
    if (key !== null) {
      for (let i = start; i < out.length; i++) if (out[i].tag) out[i].key = key + ':' + (i - start);
    }
    return;
  }
  const stands = options.changed ? standIn(node, options.changed) : null;
  if (stands) {
    out.push({
      tag: node.tag, key: key, source: node, stub: true, inSameItem: stands === STANDS_IN_SAME_ITEM,
      scope: scope, identity: identity, options: options, el: null
    });
    return;
  }
  out.push(renderElement(node, scope, identity, key, options));
}

// The node in full for a stand-in that found no old node to take over.
function renderStub(stub) {
  const vnode = renderElement(stub.source, stub.scope, stub.identity, stub.key, stub.options);
  const scope = stub.scope;
  if (stub.source.for !== undefined) {
    vnode.item = scope[stub.source.item || 'item'];
    vnode.index = scope[stub.source.index || 'index'];
  }
  return vnode;
}

// Whether the old node shows what the stand-in stands for: the same
// template element, rendered for the same list item (sameItem: whether the
// element the nodes are in shows the same item as before, see updateNode).
function canReuse(old, stub, sameItem) {
  if (old.stub || old.source !== stub.source) return false;
  if (stub.inSameItem && !sameItem) return false;
  const node = stub.source;
  if (node.for === undefined) return true;
  const scope = stub.scope;
  if (old.item !== scope[node.item || 'item']) return false;
  return !templateReads(node).index || old.index === scope[node.index || 'index'];
}

// A page holds one of these for every element it shows, so each keeps
// only what a patch compares and what differs between the renders of one
// template element: what follows from the template element itself (tag,
// events) is read from it, the dataset from the data attributes, elements
// that show the same attributes share one attrs object (see sharedAttrs),
// and members that most elements lack (props, a component, a control's
// options) default to the prototype's until an element sets its own (see
// ownProps). The members an element sets are made in its constructor, so
// that they are the object's own slots rather than a second array: a list's
// element (a ListElementNode) has three more, its key, item and index.
const NO_MEMBERS = Object.freeze({});
const NO_CHILDREN = Object.freeze([]);

/**
 * A rendered element: what it shows (attrs, props, children or, for an
 * element that holds one text only, that text: see holdsTextOnly), what it
 * answers (events, dataset, nav) and where it came from (source).
 * @param {object} node the template element
 */
function ElementNode(node) {
  this.source = node;
  this.attrs = {};
  this.children = NO_CHILDREN;
  this.text = undefined;
  this.el = null;
}

/**
 * The element of a list's item: an ElementNode that also knows its key and
 * the item and index it was rendered for.
 * @param {object} node the template element, which repeats
 * @param {string|number|null} key
 */
function ListElementNode(node, key) {
  this.source = node;
  this.attrs = {};
  this.children = NO_CHILDREN;
  this.text = undefined;
  this.el = null;
  this.key = key;
  this.item = undefined;
  this.index = undefined;
}
ListElementNode.prototype = Object.create(ElementNode.prototype);
ListElementNode.prototype.constructor = ListElementNode;

Object.defineProperties(ElementNode.prototype, {
  tag: { get: function () { return this.source.tag; } },
  events: { get: function () { return this.source.events || null; } },
  // Asked for by events and queries only, so made then.
  dataset: { get: function () { return datasetOf(this.attrs); } }
});
Object.assign(ElementNode.prototype, {
  stub: false, key: null, item: undefined, index: undefined, props: NO_MEMBERS, nav: null, owner: 0,
  component: undefined, properties: undefined, instance: undefined, opts: undefined,
  name: undefined, value: undefined, formType: undefined
});

function ownProps(vnode) {
  if (vnode.props === NO_MEMBERS) vnode.props = {};
  return vnode.props;
}

// data-todo-id="{{7}}" is dataset.todoId, 7: a data attribute keeps its
// bound value in attrs, and the page shows its text (see shownText).
function datasetOf(attrs) {
  const dataset = {};
  for (const name in attrs) {
    if (name.startsWith('data-')) dataset[camelCase(name.slice(5))] = attrs[name];
  }
  return dataset;
}

// The text the page shows for a bound value kept as it is (an attribute's,
// a number's: see textOf).
function shownText(value) {
  return typeof value === 'string' ? value : value == null ? '' : String(value);
}

// The attrs of an element, the same object as the last element of its
// template element had when that showed the same: rows of a list mostly
// differ in their texts only. The objects are therefore never changed once
// rendered (see nameRadios).
const lastAttrsOf = new WeakMap(); // template element -> attrs

function sharedAttrs(node, attrs) {
  const last = lastAttrsOf.get(node);
  if (last !== undefined && sameMembers(last, attrs)) return last;
  lastAttrsOf.set(node, attrs);
  return attrs;
}

function sameMembers(a, b) {
  let count = 0;
  for (const name in a) {
    if (a[name] !== b[name] || !(name in b)) return false;
    count++;
  }
  for (const name in b) if (--count < 0) return false;
  return count === 0;
}

function renderElement(node, scope, identity, key, options) {
  const vnode = node.for !== undefined ? new ListElementNode(node, key) : new ElementNode(node);
  if (options.owner) vnode.owner = options.owner;
  if (node.component) {
    vnode.component = node.component;
    vnode.properties = {};
  }
  const classes = ['qv-' + node.tag];
  const styles = [];
  const attrs = node.attrs || {};
  for (const name in attrs) {
    const value = bindingValue(attrs[name], scope);
    if (name.startsWith('data-')) {
      vnode.attrs[name] = value;
    } else if (name === 'class') {
      if (value) classes.push(String(value));
    } else if (name === 'style') {
      if (value) styles.push(convertRpx(value, options.width || 375));
    } else if (name === 'hidden') {
      ownProps(vnode).hidden = isTrue(value);
    } else if (node.component && name !== 'id' && name !== 'slot') {
      vnode.properties[camelCase(name)] = value;
    } else {
      componentAttribute(node.tag, name, value, vnode, classes, styles, options);
    }
  }
  vnode.attrs.class = classNames(node, classes);
  if (styles.length) vnode.attrs.style = styles.join(';');
  if (holdsTextOnly(node)) vnode.text = textOf(node.children[0], scope);
  else vnode.children = renderChildren(node.children, scope, options);
  if (!node.component) describeForAssistiveTech(vnode, identity);
  vnode.attrs = sharedAttrs(node, vnode.attrs);
  return vnode;
}

// Elements that show their one text child as their own text content
// (patched with textContent), with no node of their own for the text: a
// list of many rows of short texts keeps one node per cell, not three.
// Components, controls and fields draw their content themselves.
const TEXT_HOLDERS = { view: true, text: true, button: true, navigator: true, label: true };

function holdsTextOnly(node) {
  const children = node.children;
  return children !== undefined && children.length === 1 && children[0].text !== undefined &&
    TEXT_HOLDERS[node.tag] === true && !node.component;
}

// The children as an array of their own length: a list grown by pushes
// keeps room for more, which a page of many small elements pays for in
// every one of them.
function renderChildren(nodes, scope, options) {
  if (!nodes || nodes.length === 0) return NO_CHILDREN;
  const out = [];
  renderList(nodes, scope, out, '', options);
  return out.length === 0 ? NO_CHILDREN : out.slice();
}

// The class attribute of an element, the same string for the same
// classes: the rows of a list mostly share theirs, so each template
// element remembers the last few it made.
const classNamesOf = new WeakMap(); // template element -> Map(class text -> class text)
const MAX_REMEMBERED_CLASSES = 16;

function classNames(node, classes) {
  const text = classes.length === 1 ? classes[0] : classes.join(' ');
  let known = classNamesOf.get(node);
  if (!known) classNamesOf.set(node, known = new Map());
  const same = known.get(text);
  if (same !== undefined) return same;
  if (known.size >= MAX_REMEMBERED_CLASSES) known.clear();
  known.set(text, text);
  return text;
}

// <template is="name" data="{{...item, n: 1}}"/>: the named template,
// rendered with the data object as its whole scope.
const MAX_TEMPLATE_DEPTH = 64;

function renderTemplateUse(node, scope, out, identity, options) {
  const name = bindingValue(node.is, scope);
  const templates = options.templates || {};
  if (!Object.prototype.hasOwnProperty.call(templates, name)) {
    reportError('no template named "' + name + '"');
    return;
  }
  // A template may use templates, itself too: the depth ends it.
  const depth = options.templateDepth || 0;
  if (depth >= MAX_TEMPLATE_DEPTH) {
    reportError('templates nest deeper than ' + MAX_TEMPLATE_DEPTH + ' at "' + name + '"');
    return;
  }
  // A template's parts read its data, not the page's: none stands in.
  const inner = Object.assign({}, options, { templateDepth: depth + 1, changed: null });
  renderList(templates[name], templateData(node.data, scope), out, identity + '#' + name + '.', inner);
}

function templateData(entries, scope) {
  const data = {};
  for (const entry of entries || []) {
    if (entry.spread !== undefined) {
      const value = evaluateSource(entry.spread, scope, entry);
      if (value && typeof value === 'object') {
        for (const k of Object.keys(value)) if (!isReservedName(k)) data[k] = value[k];
      }
    } else if (!isReservedName(entry.name)) {
      data[entry.name] = evaluateSource(entry.expr, scope, entry);
    }
  }
  return data;
}

function isReservedName(name) {
  return name === '__proto__' || name === 'constructor' || name === 'prototype';
}

// Attributes that hold a URL the browser would load or follow.
const URL_ATTRIBUTES = ['href', 'src', 'srcset', 'action', 'formaction', 'poster', 'data', 'background', 'ping', 'xlink:href'];

// Attributes whose meaning depends on the component. Page data never
// becomes script: event-handler attributes are left out, and so is a URL
// of a scheme that runs script.
function componentAttribute(tag, name, value, vnode, classes, styles, options) {
  const text = value == null ? '' : String(value);
  const lower = name.toLowerCase();
  if (lower.startsWith('on')) {
    reportOnce('<' + tag + '> ' + name + ' left out: event-handler attributes are not allowed; bind handlers with bindtap');
    return;
  }
  if (URL_ATTRIBUTES.indexOf(lower) >= 0 && !isSafeUrl(text)) {
    reportOnce('<' + tag + '> ' + name + ' "' + text + '" left out: a URL of this scheme could run script');
    return;
  }
  if (isAccessibilityAttribute(lower)) {
    vnode.attrs[name] = text;
    return;
  }
  if ((CONTROLS[tag] || tag === 'rich-text') && name !== 'id') {
    // Drawn by the control itself from its options.
    vnode.opts = vnode.opts || {};
    vnode.opts[camelCase(name)] = value;
    if (name === 'name') vnode.name = text;
    return;
  }
  switch (tag + ' ' + lower) {
    case 'image src': vnode.attrs.src = resolveAgainstPage(text, options.pagePath || ''); return;
    // The runtime follows a navigator's url itself; the element links nowhere.
    case 'navigator href': case 'navigator target': return;
    case 'textarea value': ownProps(vnode).value = text; return;
    case 'textarea disabled': case 'checkbox disabled': case 'radio disabled':
      ownProps(vnode).disabled = isTrue(value); return;
    case 'textarea maxlength': if (Number(text) > 0) vnode.attrs.maxlength = text; return;
    case 'textarea auto-height': if (isTrue(value)) classes.push('qv-textarea-auto'); return;
    case 'checkbox checked': case 'radio checked': ownProps(vnode).checked = isTrue(value); return;
    case 'checkbox value': case 'radio value': ownProps(vnode).value = text; vnode.value = value; return;
    case 'checkbox color': case 'radio color': styles.push('--qv-control-color:' + text); return;
    case 'input name': case 'textarea name': case 'switch name': case 'checkbox-group name':
    case 'radio-group name':
      vnode.name = text; return;
    case 'image mode': classes.push('qv-image-' + text); return;
    case 'button type': classes.push('qv-button-' + text); return;
    case 'button size': classes.push('qv-button-' + text); return;
    case 'button form-type': vnode.formType = text; return;
    case 'button disabled': case 'input disabled': case 'switch disabled':
      ownProps(vnode).disabled = isTrue(value); return;
    case 'input value': ownProps(vnode).value = text; return;
    case 'input type': vnode.attrs.type = text === 'number' ? 'number' : text === 'password' ? 'password' : 'text'; return;
    case 'input maxlength': vnode.attrs.maxlength = text; return;
    case 'switch checked': ownProps(vnode).checked = isTrue(value); return;
    case 'navigator url': vnode.nav = Object.assign(vnode.nav || {}, { url: text }); vnode.attrs.href = '#'; return;
    case 'navigator open-type': vnode.nav = Object.assign(vnode.nav || {}, { openType: text }); return;
    case 'navigator delta': vnode.nav = Object.assign(vnode.nav || {}, { delta: Number(text) || 1 }); return;
    case 'scroll-view scroll-x': if (isTrue(value)) classes.push('qv-scroll-x'); return;
    case 'scroll-view scroll-y': if (isTrue(value)) classes.push('qv-scroll-y'); return;
    case 'icon type': classes.push('qv-icon-' + text); return;
    case 'icon size': styles.push('font-size:' + (Number(text) || 23) + 'px'); return;
    case 'icon color': styles.push('color:' + text); return;
  }
  vnode.attrs[name] = text;
}

// A relative path is relative to the page ("images/a.png" on the page
// pages/home/home is /pages/home/images/a.png), as in the page's own
// source folder; an absolute path or a URL with a scheme stays as it is.
function resolveAgainstPage(url, pagePath) {
  if (url === '' || url.startsWith('/') || /^[a-z][a-z0-9+.-]*:/i.test(url)) return url;
  const cut = url.search(/[?#]/);
  const path = cut < 0 ? url : url.slice(0, cut);
  const parts = String(pagePath).split('/').filter(Boolean).slice(0, -1);
  for (const part of path.split('/')) {
    if (part === '..') parts.pop();
    else if (part !== '.' && part !== '') parts.push(part);
  }
  return '/' + parts.join('/') + (cut < 0 ? '' : url.slice(cut));
}

function isTrue(value) {
  return value === true || value === 'true' || value === '';
}

function camelCase(name) {
  return name.replace(/-([a-z])/g, function (_, c) { return c.toUpperCase(); });
}
