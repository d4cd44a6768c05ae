'use strict';
// serve --watch's edits in place: a page that takes a new build of its
// template shows what a fresh render of the new template shows, keeps the
// elements that stand where they stood, and a page or component script's
// new build changes only what the author changed.
const test = require('node:test');
const assert = require('node:assert/strict');
const runtime = require('./runtime_scripts.js');
const view = runtime.load('script/view.js');
const { FakeNode, fakeDocument } = require('./fake_dom.js');

function random(seed) {
  let state = seed >>> 0;
  return (n) => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state % n;
  };
}

const data = { a: 'one', b: 'two', rows: [{ id: 1 }, { id: 2 }] };
const tags = ['view', 'text', 'input', 'button'];

function randomNode(next, depth) {
  if (next(3) === 0) return { text: next(2) ? 'fixed ' + next(9) : [{ expr: next(2) ? 'a' : 'b' }] };
  const node = { tag: tags[next(tags.length)], attrs: { class: 'c' + next(4) }, children: [] };
  if (depth < 2) for (let i = next(3); i > 0; i--) node.children.push(randomNode(next, depth + 1));
  return node;
}

function randomTemplate(next) {
  const nodes = [];
  for (let i = 1 + next(4); i > 0; i--) nodes.push(randomNode(next, 0));
  return nodes;
}

// The template as the next build compiles it after one edit: every node a
// new object, one node inserted, removed, retagged or given a new text.
function edited(next, template) {
  const copy = JSON.parse(JSON.stringify(template));
  const lists = [copy];
  (function collect(nodes) {
    for (const node of nodes) if (node.children) { lists.push(node.children); collect(node.children); }
  })(copy);
  const list = lists[next(lists.length)];
  const at = next(list.length + 1);
  switch (next(4)) {
    case 0: list.splice(at, 0, randomNode(next, 2)); break;
    case 1: if (list.length) list.splice(at % list.length, 1); break;
    case 2: if (list.length && list[at % list.length].tag) list[at % list.length].tag = tags[next(tags.length)]; break;
    default: list.splice(at, 0, { text: 'new text' });
  }
  return copy;
}

function shown(node) {
  if (node.tagName === '#text' || node.nodeValue !== null) return String(node.nodeValue);
  const attrs = Object.keys(node.attributes).sort().map((k) => k + '=' + node.attributes[k]).join(' ');
  return '<' + node.tagName + ' ' + attrs + '>' + node.childNodes.map(shown).join('') + '</>';
}

function mount(template) {
  const parent = new FakeNode('div');
  const tree = view.render(template, data, { width: 375 });
  view.patchChildren(parent, [], tree, fakeDocument);
  return { parent, tree };
}

function elements(node, out = []) {
  for (const child of node.childNodes) {
    if (child.nodeValue === null) {
      out.push(child);
      elements(child, out);
    }
  }
  return out;
}

test('a page that takes a new template shows what a fresh render of it shows', () => {
  for (let seed = 1; seed <= 400; seed++) {
    const next = random(seed);
    const before = randomTemplate(next);
    const after = edited(next, before);
    const page = mount(before);
    const pairs = new Map();
    view.pairTemplateNodes(before, after, pairs);
    view.carryRenderedNodes(page.tree, pairs);
    view.patchChildren(page.parent, page.tree, view.render(after, data, { width: 375 }), fakeDocument);
    assert.equal(shown(page.parent), shown(mount(after).parent), `seed ${seed}`);
  }
});

test('the elements of a template that kept its shape stay, typed text and all', () => {
  const before = [
    { tag: 'view', attrs: { class: 'head' }, children: [{ text: 'Title' }] },
    { tag: 'input', attrs: { class: 'field' }, children: [] },
    { tag: 'button', attrs: { class: 'go' }, children: [{ text: 'Add' }] }
  ];
  const cases = [
    ['a text changed', (t) => { t[2].children[0].text = 'Add it'; }],
    ['an element before all others', (t) => { t.unshift({ tag: 'text', attrs: {}, children: [{ text: 'new' }] }); }],
    ['an element after all others', (t) => { t.push({ tag: 'view', attrs: {}, children: [] }); }],
    ['the first element gone', (t) => { t.shift(); }]
  ];
  for (const [what, change] of cases) {
    const after = JSON.parse(JSON.stringify(before));
    change(after);
    const page = mount(before);
    const input = elements(page.parent).find((el) => el.tagName === 'input');
    input.value = 'half typed';
    const pairs = new Map();
    view.pairTemplateNodes(before, after, pairs);
    view.carryRenderedNodes(page.tree, pairs);
    view.patchChildren(page.parent, page.tree, view.render(after, data, { width: 375 }), fakeDocument);
    assert.ok(elements(page.parent).includes(input), what + ': the same input');
    assert.equal(input.value, 'half typed', what);
  }
});
