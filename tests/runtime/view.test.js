'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const view = require('./runtime_scripts.js').load('script/view.js');
const { FakeNode, fakeDocument } = require('./fake_dom.js');

test('expressions evaluate like JavaScript over the page data', () => {
  const scope = { a: 2, b: 3, s: 'x', list: [1, 2, 3], user: { name: 'N' }, flag: false, key: 'name' };
  const cases = [
    ['a + b * 2', 8],
    ['(a + b) * 2', 10],
    ['a - b - 1', -2],
    ['list.length', 3],
    ['list[1]', 2],
    ['user.name', 'N'],
    ['user[key]', 'N'],
    ['user.missing.deeper', undefined],
    ['nothing.at.all', undefined],
    ['flag ? "yes" : "no"', 'no'],
    ['!flag && a > 1', true],
    ['a === 2 || x', true],
    ['s + a', 'x2'],
    ['-a + +b', 1],
    ['a % 2 == 0', true],
    ['a !== 2', false],
    ['[a, b][1]', 3],
    ["'it\\'s'", "it's"],
    ['null', null],
    ['1.5e1', 15],
    ['a > 1 ? b > 2 ? "both" : "a" : "none"', 'both']
  ];
  for (const [source, expected] of cases) {
    assert.deepEqual(view.evaluate(view.parseExpression(source), scope), expected, source);
  }
});

test('expressions refuse calls, assignments and stray tokens', () => {
  for (const source of ['f()', 'a = 1', 'a +', '(a', '"open', 'a b', 'a.', '#']) {
    assert.throws(() => view.parseExpression(source), SyntaxError, source);
  }
});

// What the view's console.error receives while fn runs.
function viewErrors(fn) {
  const errors = [];
  const original = console.error;
  console.error = (...args) => errors.push(args.join(' '));
  try {
    fn();
  } finally {
    console.error = original;
  }
  return errors;
}

test('expressions nest as deep as the compiler allows, and no deeper', () => {
  const limit = 64; // kMaxExpressionNesting of the rules layer, which the build writes into the view
  const wrapped = (open, close, n) => open.repeat(n) + 'a' + close.repeat(n);
  const conditional = (n) => 'a ? '.repeat(n) + 'a' + ' : b'.repeat(n);
  const cases = [
    ['parentheses', (n) => wrapped('(', ')', n)],
    ['array literals', (n) => wrapped('[', ']', n)],
    ['member keys', (n) => 'a' + '[a'.repeat(n) + ']'.repeat(n)],
    ['conditionals', conditional],
    ['prefix operators', (n) => '!'.repeat(n) + 'a'],
    // A run of prefixes counts at the depth it stands in, as the compiler counts it.
    ['prefixes inside parentheses', (n) => '('.repeat(n - 1) + '-a' + ')'.repeat(n - 1)]
  ];
  for (const [name, make] of cases) {
    assert.doesNotThrow(() => view.parseExpression(make(limit)), name + ' at the limit');
    assert.throws(() => view.parseExpression(make(limit + 1)), /nests deeper than 64 levels/, name + ' past it');
  }
  // A hand-made package's binding ten thousand deep is refused, not a stack overflow.
  const errors = viewErrors(() => {
    assert.equal(view.evaluateSource(wrapped('(', ')', 10000), { a: 1 }), undefined);
    assert.equal(view.evaluateSource('!'.repeat(10000) + 'a', { a: 1 }), undefined);
  });
  assert.equal(errors.length, 2);
  for (const error of errors) assert.match(error, /nests deeper than 64 levels/);
});

test('a binding that fails while rendering a list is reported once, with its file and line', () => {
  // An object whose own toString is no function converts to no text.
  const items = Array.from({ length: 100 }, (_, i) => ({ id: i, label: { toString: 0, valueOf: 0 } }));
  const part = { expr: "item.label + '!'", line: 7, column: 14 };
  const tree = [{
    tag: 'view', line: 5, column: 1, file: 'pages/list/list.qvml',
    children: [{
      tag: 'text', line: 6, column: 3, for: 'items', key: 'id',
      children: [{ text: ['#', part] }]
    }, { tag: 'text', line: 9, column: 3, file: 'common/footer.qvml', if: 'items.length > total.toFixed' }]
  }];
  let out;
  const errors = viewErrors(() => {
    out = view.render(tree, { items, total: { toFixed: { toString: 0, valueOf: 0 } } });
    view.render(tree, { items, total: 1 });
  });
  assert.deepEqual(errors, [
    "[qv view] pages/list/list.qvml:7:14: {{item.label + '!'}} failed: TypeError: Cannot convert object to primitive value;" +
      ' it shows nothing until the data it reads is fixed',
    '[qv view] common/footer.qvml:9:3: {{items.length > total.toFixed}} failed: TypeError: Cannot convert object to primitive value;' +
      ' it shows nothing until the data it reads is fixed'
  ]);
  // The page still renders, the failing part as nothing.
  assert.equal(out[0].children.length, 100);
  assert.equal(out[0].children[0].text, '#');
  // The same binding of a new build's templates is reported again.
  const rebuilt = JSON.parse(JSON.stringify(tree));
  assert.equal(viewErrors(() => view.render(rebuilt, { items, total: 1 })).length, 1);
});

test('a failing binding of a package that names no files says its line', () => {
  const tree = [{ tag: 'view', line: 3, column: 2, children: [{ text: [{ expr: 'a + 1' }] }] }];
  const errors = viewErrors(() => view.render(tree, { a: Object.create(null) }));
  assert.equal(errors.length, 1);
  assert.match(errors[0], /^\[qv view\] line 3, column 2: \{\{a \+ 1\}\} failed: TypeError/);
});

test('expressions do not reach into prototypes', () => {
  assert.equal(view.evaluate(view.parseExpression('user.constructor'), { user: {} }), undefined);
  assert.equal(view.evaluate(view.parseExpression('s.length'), { s: 'abc' }), 3);
});

test('a binding of one expression keeps its type; mixed parts become text', () => {
  const scope = { n: 3, o: null };
  assert.equal(view.bindingValue([{ expr: 'n' }], scope), 3);
  assert.equal(view.bindingValue(['n=', { expr: 'n' }, ' o=', { expr: 'o' }], scope), 'n=3 o=');
  assert.equal(view.bindingValue('plain', scope), 'plain');
});

test('rpx converts against the frame width, hairlines stay one pixel', () => {
  const cases = [
    [750, 375, 375], [24, 375, 12], [1, 375, 1], [-1, 375, -1], [0, 375, 0], [100, 414, 55.2]
  ];
  for (const [rpx, width, px] of cases) assert.equal(view.rpxToPx(rpx, width), px, rpx + '@' + width);
  assert.equal(view.convertRpx('.a { margin: 24rpx -48rpx .5rpx; width: 750rpx; }', 375),
    '.a { margin: 12px -24px 1px; width: 375px; }');
  assert.equal(view.convertRpx('.b { width: 10px; content: "rpx"; }', 375), '.b { width: 10px; content: "rpx"; }');
});

test('applyPatch creates containers and ignores reserved names', () => {
  const data = view.applyPatch({}, [[['list', 0, 'title'], 'a'], [['__proto__', 'x'], 1], [['n'], 2]]);
  assert.deepEqual(data, { list: [{ title: 'a' }], n: 2 });
  assert.equal({}.x, undefined);
});

test('applyPatch leaves the old data as it was, for the render that took from it', () => {
  const card = { name: 'Milk', tags: ['a'] };
  const old = { shown: [card], other: { n: 1 } };
  const data = view.applyPatch(old, [[['shown', 0, 'name'], 'Renamed'], [['shown', 0, 'tags', 1], 'b']]);
  assert.deepEqual(data.shown, [{ name: 'Renamed', tags: ['a', 'b'] }]);
  assert.deepEqual(old.shown, [{ name: 'Milk', tags: ['a'] }]);
  assert.equal(data.other, old.other, 'what the patch does not reach is shared');
  const odd = view.applyPatch(JSON.parse('{"x": {"__proto__": {"p": 1}}}'), [[['x', 'y'], 2]]);
  assert.deepEqual(Object.keys(odd.x), ['__proto__', 'y']);
  assert.equal(Object.getPrototypeOf(odd.x), Object.prototype);
});

const text = (s) => ({ text: s });
const expr = (e) => [{ expr: e }];

function mount(template, data) {
  const parent = new FakeNode('div');
  let tree = [];
  return {
    parent,
    update(next) {
      const rendered = view.render(template, next, { width: 375 });
      view.patchChildren(parent, tree, rendered, fakeDocument);
      tree = rendered;
    },
    get tree() { return tree; }
  };
}

test('an update patches in place: same elements, only the changed text', () => {
  const template = [{ tag: 'view', attrs: { class: ['box ', { expr: 'cls' }] }, children: [{ text: ['Hi ', { expr: 'name' }] }] }];
  const page = mount(template);
  page.update({ name: 'A', cls: 'x' });
  const el = page.parent.childNodes[0];
  const textNode = el.childNodes[0];
  assert.equal(el.attributes.class, 'qv-view box x');
  page.update({ name: 'B', cls: 'x' });
  assert.equal(page.parent.childNodes[0], el);
  assert.equal(el.childNodes[0], textNode);
  assert.equal(page.parent.textContent, 'Hi B');
});

test('keyed list items keep their elements when the list is reordered or shrinks', () => {
  const template = [{ tag: 'view', for: 'list', key: 'id', children: [{ text: expr('item.title') }] }];
  const page = mount(template);
  page.update({ list: [{ id: 1, title: 'a' }, { id: 2, title: 'b' }, { id: 3, title: 'c' }] });
  const [a, b, c] = page.parent.childNodes;
  page.update({ list: [{ id: 3, title: 'c' }, { id: 1, title: 'a' }] });
  assert.deepEqual(page.parent.childNodes, [c, a]);
  assert.equal(b.parentNode, null);
  assert.equal(page.parent.textContent, 'ca');
});

test('conditions choose the first true branch of an if / elif / else chain', () => {
  const template = [
    { tag: 'text', if: 'n === 0', children: [text('none')] },
    { tag: 'text', elif: 'n === 1', children: [text('one')] },
    { tag: 'text', else: true, children: [text('many')] },
    { tag: 'text', if: 'true', children: [text('!')] }
  ];
  const page = mount(template);
  for (const [n, shown] of [[0, 'none!'], [1, 'one!'], [5, 'many!'], [0, 'none!']]) {
    page.update({ n });
    assert.equal(page.parent.textContent, shown, 'n=' + n);
  }
});

test('a condition on a repeated element is tested for each item', () => {
  const template = [{ tag: 'text', for: 'list', if: 'item.shown', children: [{ text: expr('item.name') }] }];
  const page = mount(template);
  page.update({ list: [{ name: 'a', shown: true }, { name: 'b', shown: false }, { name: 'c', shown: true }] });
  assert.equal(page.parent.textContent, 'ac');
});

test('lists name their item and index, blocks add no element', () => {
  const template = [{ tag: 'block', for: 'rows', item: 'row', index: 'i', children: [
    { tag: 'text', children: [{ text: [{ expr: 'i' }, ':', { expr: 'row' }, ' '] }] }
  ] }];
  const page = mount(template);
  page.update({ rows: ['x', 'y'] });
  assert.equal(page.parent.childNodes.length, 2);
  assert.equal(page.parent.textContent, '0:x 1:y ');
});

test('data attributes become a camel-cased dataset with bound values', () => {
  const rendered = view.render([{ tag: 'view', attrs: { 'data-todo-id': expr('id'), 'data-kind': 'x' } }], { id: 7 }, {});
  assert.deepEqual(rendered[0].dataset, { todoId: 7, kind: 'x' });
});

test('style attributes convert rpx, input values become properties', () => {
  const rendered = view.render([{ tag: 'input', attrs: { style: 'width: 750rpx', value: expr('v') } }], { v: 'typed' }, { width: 320 });
  assert.equal(rendered[0].attrs.style, 'width: 320px');
  assert.equal(rendered[0].props.value, 'typed');
});

test('an echo of typed text does not overwrite what was typed since', () => {
  const template = [{ tag: 'input', attrs: { value: expr('draft') }, events: { input: { handler: 'onDraft', catch: false } } }];
  const page = mount(template);
  page.update({ draft: '' });
  const input = page.parent.childNodes[0];
  for (const typed of ['a', 'ab']) {
    input.value = typed;
    view.rememberTyped(input, typed);
  }
  page.update({ draft: 'a' });   // the page's answer to the first keystroke
  assert.equal(input.value, 'ab');
  page.update({ draft: 'ab' });
  assert.equal(input.value, 'ab');
  page.update({ draft: '' });    // the page clears the field itself
  assert.equal(input.value, '');
});

test('a render for other data leaves a field the user typed into alone', () => {
  const template = [{ tag: 'input', attrs: { value: expr('draft') } }, { tag: 'text', children: [{ text: expr('clock') }] }];
  const page = mount(template);
  page.update({ draft: 'a', clock: 1 });
  const input = page.parent.childNodes[0];
  input.value = 'ab';            // typed, with no handler that stores it
  page.update({ draft: 'a', clock: 2 });
  assert.equal(input.value, 'ab');
  page.update({ draft: 'c', clock: 3 });
  assert.equal(input.value, 'c');
});

test('a burst of keystrokes faster than the page survives the echoes that follow it', () => {
  const template = [{ tag: 'input', attrs: { value: expr('x') }, events: { input: { handler: 'onInput', catch: false } } }];
  // Each list is what the field holds after each key; every echo arrives
  // only after the last key, in the order of the keys.
  const bursts = [
    ['2', '2.', '2.1', '2.10'],
    ['a', '', 'a', 'ab'],
    ['1', '11', '1', '12'],
    ['x', 'xy', 'x', 'xy', 'xyz']
  ];
  for (const keys of bursts) {
    const page = mount(template);
    page.update({ x: '' });
    const input = page.parent.childNodes[0];
    for (const value of keys) {
      input.value = value;
      view.rememberTyped(input, value);
    }
    for (const echo of keys) {
      page.update({ x: echo });
      assert.equal(input.value, keys[keys.length - 1], keys.join(' > ') + ', echo "' + echo + '"');
    }
  }
});

test('page data never becomes an event handler or a script URL', () => {
  const cases = [
    // [tag, attribute, value, attribute expected on the element (undefined: left out)]
    ['view', 'onclick', 'alert(1)', undefined],
    ['view', 'ONMOUSEOVER', 'alert(1)', undefined],
    ['image', 'src', 'javascript:alert(1)', undefined],
    ['image', 'src', ' JaVa\tScRiPt:alert(1)', undefined],
    ['image', 'src', 'vbscript:msgbox(1)', undefined],
    ['image', 'src', 'data:text/html,<script>alert(1)</script>', undefined],
    ['image', 'src', 'data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['image', 'src', 'https://example.test/a.png', 'https://example.test/a.png'],
    ['navigator', 'href', 'https://example.test/', '#'],
    ['view', 'formaction', 'javascript:alert(1)', undefined],
    ['view', 'title', 'javascript: the language', 'javascript: the language']
  ];
  for (const [tag, name, value, expected] of cases) {
    const attrs = { [name]: expr('v') };
    if (tag === 'navigator') attrs.url = '/pages/a/a';
    const page = mount([{ tag, attrs }]);
    page.update({ v: value });
    const el = page.parent.childNodes[0];
    const key = tag === 'navigator' ? 'href' : name;
    assert.equal(el.attributes[key], expected, tag + ' ' + name + '="' + value + '"');
  }
});

test('a relative image path resolves against the page', () => {
  const cases = [
    ['images/a.png', 'pages/home/home', '/pages/home/images/a.png'],
    ['../../images/a.png?v=2#x', 'pages/home/home', '/images/a.png?v=2#x'],
    ['./a.png', 'pages/home/home', '/pages/home/a.png'],
    ['/images/a.png', 'pages/home/home', '/images/a.png'],
    ['https://example.test/a.png', 'pages/home/home', 'https://example.test/a.png'],
    ['', 'pages/home/home', '']
  ];
  for (const [src, page, expected] of cases) {
    assert.equal(view.resolveAgainstPage(src, page), expected, src);
  }
  const rendered = view.render([{ tag: 'image', attrs: { src: 'icons/x.png' } }], {}, { width: 375, pagePath: 'pages/p/p' });
  assert.equal(rendered[0].attrs.src, '/pages/p/icons/x.png');
});

test('taps bubble to bound ancestors until a catch', () => {
  const template = [{ tag: 'view', events: { tap: { handler: 'outer', catch: false } }, children: [
    { tag: 'view', events: { tap: { handler: 'middle', catch: true } }, children: [
      { tag: 'button', attrs: { 'data-id': '9' }, events: { tap: { handler: 'inner', catch: false } } }
    ] }
  ] }];
  const page = mount(template);
  page.update({});
  const button = page.parent.childNodes[0].childNodes[0].childNodes[0];
  const hits = view.collectHandlers(button, 'tap');
  assert.deepEqual(hits.map((h) => h.handler), ['inner', 'middle']);
  assert.deepEqual(hits[1].targetNode.dataset, { id: '9' });
});

test('a navigator carries its target and stops taps from going further up', () => {
  const template = [{ tag: 'view', events: { tap: { handler: 'outer', catch: false } }, children: [
    { tag: 'navigator', attrs: { url: ['/pages/d/d?id=', { expr: 'id' }], 'open-type': 'redirect' }, children: [
      { tag: 'text', events: { tap: { handler: 'inner', catch: false } }, children: [text('go')] }
    ] }
  ] }];
  const page = mount(template);
  page.update({ id: 4 });
  const navigator = page.parent.childNodes[0].childNodes[0];
  assert.deepEqual(navigator.__qv.nav, { url: '/pages/d/d?id=4', openType: 'redirect' });
  const hits = view.collectHandlers(navigator.childNodes[0], 'tap');
  assert.deepEqual(hits.map((h) => h.handler), ['inner']);
});

test('the reset in view.js is the text of base.css', () => {
  const file = fs.readFileSync(path.join(__dirname, '../../resources/css/base.css'), 'utf8');
  assert.equal(view.BASE_CSS, file);
});

test('the view parses exactly the expressions that the build accepts', () => {
  const table = JSON.parse(fs.readFileSync(path.join(__dirname, '../data/expressions.json'), 'utf8'));
  for (const source of table.valid) assert.doesNotThrow(() => view.parseExpression(source), source);
  for (const source of table.invalid) assert.throws(() => view.parseExpression(source), SyntaxError, source);
});

test('a keyed list moves its rows, a focused field keeps focus and text; an unkeyed one reuses rows in place', () => {
  const { JSDOM } = require('jsdom');
  const doc = new JSDOM('<!DOCTYPE html><body><div></div></body>').window.document;
  const rows = (key) => [{
    tag: 'view', for: 'list', key, attrs: { class: 'row' },
    children: [{ tag: 'input', attrs: { value: expr('item.name') } }]
  }];
  const cases = [
    // [template, rows that keep their element after the swap, by position]
    [rows('id'), (before) => [before[2], before[1], before[0]]],
    [rows(undefined), (before) => before]
  ];
  for (const [template, expected] of cases) {
    const parent = doc.body.firstChild;
    parent.textContent = '';
    const list = [{ id: 1, name: 'a' }, { id: 2, name: 'b' }, { id: 3, name: 'c' }];
    let tree = view.render(template, { list });
    view.patchChildren(parent, [], tree, doc);
    const before = Array.from(parent.childNodes);
    const input = before[2].firstChild;
    input.focus();
    input.value = 'typed';
    const next = view.render(template, { list: [list[2], list[1], list[0]] });
    view.patchChildren(parent, tree, next, doc);
    tree = next;
    assert.deepEqual(Array.from(parent.childNodes), expected(before), 'key ' + template[0].key);
    if (template[0].key) {
      assert.equal(doc.activeElement, input, 'the focus stays in the moved row');
      assert.equal(input.value, 'typed');
    } else {
      assert.deepEqual(Array.from(parent.childNodes, (row) => row.firstChild.value), ['c', 'b', 'a']);
    }
  }
});
