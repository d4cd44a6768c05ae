// What each part of a template reads from the page's data, so that a
// render after a patch can leave alone the parts that read nothing the
// patch changed.
//
// For an element of a page's or a component's own template: the names of
// the data's members that it or anything inside it reads, and whether it
// may stand in for its old node at all. It may not when it reads a name
// that a list around it binds (the enclosing item changes under the same
// name) or when it is a template use's part (which reads the use's data).
// A repeated element reads its own item and index through its item: the
// old node is kept only for the same item (and the same index, when the
// element reads the index). Inside a repeated element (not a repeated
// block, which leaves no node of its own), a part whose list names are all
// that element's own may stand in too, for as long as the element it is
// in shows the same item (`inSameItem`): a row that renders again for a
// name its class reads keeps its cells.

const templateReadsOf = new WeakMap(); // template node -> {names, index, stands}
const notedTemplates = new WeakSet();

/**
 * What a node of a noted template reads, or undefined for a node of a
 * template that render() was never given (a named template's).
 * @param {object} node
 * @returns {{names: Array<string>, index: boolean, stands: boolean, inSameItem: boolean}|undefined}
 */
function templateReads(node) {
  return templateReadsOf.get(node);
}

// Whether the node can stand in for its old node, reading none of the
// changed names (changed: an object whose own members are those names):
// 'always', 'in the same item' (see inSameItem) or not at all (null).
function standIn(node, changed) {
  const reads = templateReadsOf.get(node);
  if (!reads || !(reads.stands || reads.inSameItem)) return null;
  for (let i = 0; i < reads.names.length; i++) {
    if (Object.prototype.hasOwnProperty.call(changed, reads.names[i])) return null;
  }
  return reads.stands ? STANDS_ALWAYS : STANDS_IN_SAME_ITEM;
}

const STANDS_ALWAYS = 'always';
const STANDS_IN_SAME_ITEM = 'in the same item';

// Works out, once per template, what each of its elements reads.
function noteTemplateReads(nodes) {
  if (notedTemplates.has(nodes)) return;
  notedTemplates.add(nodes);
  noteList(nodes, [], null);
}

// Notes the nodes under the names that enclosing lists bind (bound) and
// the names that the nearest repeated element binds (nearest, null when
// there is none or the nearest list is a block), and returns the names
// they read.
function noteList(nodes, bound, nearest) {
  const names = [];
  for (const node of nodes || []) {
    for (const name of noteNode(node, bound, nearest)) if (names.indexOf(name) < 0) names.push(name);
  }
  return names;
}

function noteNode(node, bound, nearest) {
  if (node.text !== undefined) return bindingNames(node.text);
  const names = [];
  const add = function (list) {
    for (const name of list) if (names.indexOf(name) < 0) names.push(name);
  };
  if (node.tag === 'template') {
    add(bindingNames(node.is));
    for (const entry of node.data || []) add(expressionNames(entry.spread !== undefined ? entry.spread : entry.expr, entry));
    return names;
  }
  const repeated = node.for !== undefined;
  const own = repeated ? [node.item || 'item', node.index || 'index'] : [];
  const inner = own.length ? bound.concat(own) : bound;
  for (const name in node.attrs || {}) add(bindingNames(node.attrs[name]));
  if (node.if !== undefined) add(expressionNames(node.if, node));
  if (node.elif !== undefined) add(expressionNames(node.elif, node));
  add(noteList(node.children, inner, repeated ? (node.tag === 'block' ? null : own) : nearest));
  const outer = names.filter(function (name) { return own.indexOf(name) < 0; });
  const listNames = outer.filter(function (name) { return bound.indexOf(name) >= 0; });
  templateReadsOf.set(node, {
    names: outer,
    index: repeated && names.indexOf(own[1]) >= 0,
    stands: node.tag !== 'block' && listNames.length === 0,
    inSameItem: node.tag !== 'block' && nearest !== null &&
      listNames.every(function (name) { return nearest.indexOf(name) >= 0; })
  });
  return repeated ? outer.concat(expressionNames(node.for, node)) : names;
}

function bindingNames(parts) {
  if (typeof parts === 'string' || !parts) return [];
  const names = [];
  for (const part of parts) {
    if (typeof part !== 'string') {
      for (const name of expressionNames(part.expr, part)) if (names.indexOf(name) < 0) names.push(name);
    }
  }
  return names;
}

// The names an expression source reads from its scope; a faulty one
// reads none (it renders as nothing whatever the data). site: where the
// source is written, to name a faulty one's place.
function expressionNames(source, site) {
  const tree = parsedExpression(source, site);
  const names = [];
  if (tree) collectNames(tree, names);
  return names;
}

function collectNames(node, names) {
  switch (node.k) {
    case 'name': if (names.indexOf(node.v) < 0) names.push(node.v); return;
    case 'array': node.items.forEach(function (item) { collectNames(item, names); }); return;
    case 'get': collectNames(node.obj, names); collectNames(node.key, names); return;
    case 'unary': collectNames(node.arg, names); return;
    case 'binary': collectNames(node.left, names); collectNames(node.right, names); return;
    case 'cond': collectNames(node.test, names); collectNames(node.yes, names); collectNames(node.no, names);
  }
}
