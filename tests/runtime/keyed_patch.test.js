'use strict';
// The view's patch of a page after a data patch: keyed lists move as few
// elements as their new order needs, and parts that read nothing the patch
// changed are kept, not rendered again. Checked against a fresh render of
// the same data on random lists.
const test = require('node:test');
const assert = require('node:assert/strict');
const view = require('./runtime_scripts.js').load('script/view.js');
const { FakeNode, fakeDocument } = require('./fake_dom.js');

const expr = (e) => [{ expr: e }];

// A row per item, keyed, its class reading a page-level name, and a fixed
// header that reads nothing.
const template = [
  { tag: 'view', attrs: { class: 'head' }, children: [{ text: 'Rows' }] },
  {
    tag: 'view', attrs: { class: 'rows' }, children: [{
      tag: 'view', for: 'rows', key: 'id',
      attrs: { class: [{ expr: "item.id === selected ? 'danger' : ''" }] },
      children: [{ tag: 'text', children: [{ text: expr('item.id') }] }, { tag: 'text', children: [{ text: expr('item.label') }] }]
    }]
  }
];

// A page on a parent that counts the rows moved.
function mountPage() {
  const parent = new FakeNode('div');
  let tree = [];
  let data = {};
  const counts = { moved: 0 };
  const page = {
    parent, counts,
    apply(patch, reset) {
      data = view.applyPatch(reset ? {} : data, patch);
      const rendered = view.render(template, data, { width: 375, changed: reset ? null : changedOf(patch) });
      view.patchChildren(parent, tree, rendered, fakeDocument);
      tree = rendered;
    },
    list() { return parent.childNodes[1]; },
    get data() { return data; }
  };
  countChanges(page);
  return page;
}

function changedOf(patch) {
  const names = {};
  for (const change of patch) names[change[0][0]] = true;
  return names;
}

function countChanges(page) {
  const counted = page.counts;
  const watch = (node) => {
    const insertBefore = node.insertBefore.bind(node);
    node.insertBefore = (child, ref) => {
      if (child.parentNode === node && child.__counted) counted.moved++;
      child.__counted = true;
      return insertBefore(child, ref);
    };
  };
  const apply = page.apply;
  page.apply = (patch, reset) => {
    apply(patch, reset);
    if (page.list() && !page.list().__watched) {
      page.list().__watched = true;
      watch(page.list());
      for (const child of page.list().childNodes) child.__counted = true;
    }
  };
}

function shown(page) {
  return page.list().childNodes.map((row) => [row.attributes.class, row.textContent]);
}

function freshlyShown(data) {
  const fresh = new FakeNode('div');
  view.patchChildren(fresh, [], view.render(template, data, { width: 375 }), fakeDocument);
  return fresh.childNodes[1].childNodes.map((row) => [row.attributes.class, row.textContent]);
}

const rows = (ids) => ids.map((id) => ({ id, label: 'row ' + id }));
const ids = (n) => Array.from({ length: n }, (_, i) => i + 1);

test('a keyed list moves, adds and removes only the rows whose place changed', () => {
  const ten = ids(10);
  const cases = [
    // [name, new ids, moved, removed]
    ['swap the second and the ninth', [1, 9, 3, 4, 5, 6, 7, 8, 2, 10], 2, 0],
    ['remove the third', [1, 2, 4, 5, 6, 7, 8, 9, 10], 0, 1],
    ['insert one in the middle', [1, 2, 3, 4, 5, 11, 6, 7, 8, 9, 10], 0, 0],
    ['the first goes last', [2, 3, 4, 5, 6, 7, 8, 9, 10, 1], 1, 0],
    ['the last goes first', [10, 1, 2, 3, 4, 5, 6, 7, 8, 9], 1, 0],
    ['reverse', [10, 9, 8, 7, 6, 5, 4, 3, 2, 1], 9, 0],
    ['remove two, add one, swap two', [1, 12, 8, 4, 5, 6, 7, 3, 10], 2, 2],
    ['clear', [], 0, 10],
  ];
  for (const [name, next, moved, removed] of cases) {
    const page = mountPage();
    page.apply([[['rows'], rows(ten)], [['selected'], 0]], true);
    const before = new Map(page.list().childNodes.map((row) => [row.textContent, row]));
    page.counts.moved = 0;
    page.apply([[['rows'], rows(next)]]);
    page.counts.removed = [...before.values()].filter((row) => row.parentNode === null).length;
    assert.deepEqual(shown(page), freshlyShown(page.data), name);
    assert.deepEqual([page.counts.moved, page.counts.removed], [moved, removed], name + ': moved, removed');
    for (const row of page.list().childNodes) {
      if (before.has(row.textContent)) assert.equal(row, before.get(row.textContent), name + ': row kept');
    }
  }
});

test('a patch of one row re-renders that row only; a splice keeps the others as they are', () => {
  const page = mountPage();
  page.apply([[['rows'], rows(ids(5))], [['selected'], 0]], true);
  const kept = page.list().childNodes.slice();
  const nodes = kept.map((row) => row.__qv);
  page.apply([[['rows', 3, 'label'], 'changed']]);
  assert.equal(page.list().childNodes[3].textContent, '4changed');
  assert.deepEqual(page.list().childNodes, kept);
  assert.deepEqual(page.list().childNodes.map((row) => row.__qv === nodes[kept.indexOf(row)]),
    [true, true, true, false, true], 'only the patched row has a new virtual node');
  page.apply([[['rows'], [], 1, 2]]);
  assert.deepEqual(page.list().childNodes, [kept[0], kept[3], kept[4]]);
  assert.equal(page.list().childNodes[0].__qv, nodes[0], 'a row the splice did not touch is not rendered again');
  page.apply([[['rows'], rows([7, 8]), 3, 0]]);
  assert.deepEqual(shown(page), freshlyShown(page.data));
  page.apply([[['selected'], 4]]);
  assert.deepEqual(shown(page), freshlyShown(page.data), 'a page-level name reaches every row that reads it');
});

// A small deterministic generator, so a failure names its seed.
function random(seed) {
  let state = seed >>> 0;
  return (n) => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state % n;
  };
}

// A random next state of the page as a patch: whole lists, splices, row
// members and the selection.
function randomPatch(next, data) {
  const list = data.rows || [];
  switch (next(5)) {
    case 0: {
      const shuffled = list.slice();
      for (let i = shuffled.length - 1; i > 0; i--) {
        const j = next(i + 1);
        [shuffled[i], shuffled[j]] = [shuffled[j], shuffled[i]];
      }
      return [[['rows'], shuffled.slice(0, Math.max(0, shuffled.length - next(3))).concat(rows([100 + next(50)]))]];
    }
    case 1: {
      const start = next(list.length + 1);
      return [[['rows'], rows([200 + next(50), 300 + next(50)].slice(0, next(3))), start, next(3)]];
    }
    case 2:
      return list.length ? [[['rows', next(list.length), 'label'], 'label ' + next(9)]] : [[['selected'], next(5)]];
    case 3:
      return [[['selected'], list.length ? list[next(list.length)].id : 0]];
    default:
      return [[['rows'], rows(ids(next(8)))]];
  }
}

test('patched pages show what a fresh render of their data shows', () => {
  for (let seed = 1; seed <= 300; seed++) {
    const next = random(seed);
    const page = mountPage();
    page.apply([[['rows'], rows(ids(next(6)))], [['selected'], 0]], true);
    for (let step = 0; step < 12; step++) {
      const patch = randomPatch(next, page.data);
      page.apply(patch);
      // Keys must stay unique in a keyed list; a patch that repeats one is
      // left for the list's own test.
      const keys = (page.data.rows || []).map((row) => row.id);
      if (new Set(keys).size !== keys.length) break;
      assert.deepEqual(shown(page), freshlyShown(page.data), `seed ${seed}, step ${step}: ${JSON.stringify(patch)}`);
    }
  }
});

test('a tap on a cell reaches its row with the dataset the cell shows now, after any patch', () => {
  // The rows of the benchmark: cells that read their item, bound handlers on
  // the row and on a cell, and a page-level name that re-renders a row only.
  const rowTemplate = [{
    tag: 'view', attrs: { class: 'rows' }, children: [{
      tag: 'view', for: 'rows', key: 'id', events: { tap: { handler: 'row', catch: false } },
      attrs: { class: [{ expr: "item.id === selected ? 'danger' : ''" }], 'data-row': [{ expr: 'item.id' }] },
      children: [
        { tag: 'text', children: [{ text: expr('item.id') }] },
        { tag: 'text', attrs: { 'data-id': [{ expr: 'item.id' }] }, events: { tap: { handler: 'pick', catch: false } }, children: [{ text: expr('item.label') }] }
      ]
    }]
  }];
  for (let seed = 1; seed <= 100; seed++) {
    const next = random(seed);
    const parent = new FakeNode('div');
    let tree = [];
    let data = {};
    const apply = (patch, reset) => {
      data = view.applyPatch(reset ? {} : data, patch);
      const rendered = view.render(rowTemplate, data, { width: 375, changed: reset ? null : changedOf(patch) });
      view.patchChildren(parent, tree, rendered, fakeDocument);
      tree = rendered;
    };
    apply([[['rows'], rows(ids(next(6)))], [['selected'], 0]], true);
    for (let step = 0; step < 10; step++) {
      const patch = randomPatch(next, data);
      apply(patch);
      const keys = (data.rows || []).map((row) => row.id);
      if (new Set(keys).size !== keys.length) break;
      const where = `seed ${seed}, step ${step}: ${JSON.stringify(patch)}`;
      parent.childNodes[0].childNodes.forEach((rowEl, i) => {
        const row = data.rows[i];
        const [idCell, labelCell] = rowEl.childNodes;
        const onLabel = view.collectHandlers(labelCell, 'tap');
        assert.deepEqual(onLabel.map((h) => [h.handler, h.vnode.dataset, h.targetNode.dataset]),
          [['pick', { id: row.id }, { id: row.id }], ['row', { row: row.id }, { id: row.id }]], where);
        assert.equal(onLabel[0].vnode.text, row.label, where);
        const onId = view.collectHandlers(idCell, 'tap');
        assert.deepEqual(onId.map((h) => [h.handler, h.targetNode.text]), [['row', row.id]], where);
        // The cells are found through their row, which alone links to its node.
        assert.deepEqual([rowEl.__qv !== undefined, idCell.__qv, labelCell.__qv], [true, undefined, undefined], where);
      });
    }
  }
});
