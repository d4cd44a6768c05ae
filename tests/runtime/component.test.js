'use strict';
// Custom components: the pure rules for properties and observers, the
// view's rendering of component hosts and templates, and the service's
// instances driven by the messages a view sends.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const service = require('./runtime_scripts.js').load('script/service.js');
const view = require('./runtime_scripts.js').load('script/view.js');

test('properties take a type, or a type with a default', () => {
  const props = service.normalizeProperties({
    a: String, b: { type: Number, value: 3 }, c: null, d: { value: 'any' }, e: Array
  });
  assert.deepEqual(Object.keys(props), ['a', 'b', 'c', 'd', 'e']);
  assert.equal(props.a.type, String);
  assert.equal(props.b.value, 3);
  assert.equal(props.c.type, null);
  assert.equal(props.d.type, null);
  assert.throws(() => service.normalizeProperties({ x: 'String' }), /property "x" must be a type/);
});

test('property values are converted to their type or fall back to the default', () => {
  const declared = (type, value) => ({ type, value });
  const cases = [
    // [type, default, given, expected]
    [String, undefined, undefined, ''],
    [String, 'dflt', undefined, 'dflt'],
    [String, undefined, 12, '12'],
    [String, undefined, null, ''],
    [Number, undefined, undefined, 0],
    [Number, 5, '7', 7],
    [Number, 5, 'seven', 5],
    [Number, 5, '', 5],
    [Boolean, undefined, undefined, false],
    [Boolean, undefined, '', true], // <card highlighted/>
    [Boolean, undefined, 'false', false],
    [Boolean, undefined, 0, false],
    [Boolean, undefined, 'yes', true],
    [Object, undefined, undefined, null],
    [Object, { a: 1 }, 'text', { a: 1 }],
    [Object, undefined, { b: 2 }, { b: 2 }],
    [Array, undefined, undefined, []],
    [Array, [1], { not: 'a list' }, [1]],
    [Array, undefined, [3, 4], [3, 4]],
    [null, undefined, undefined, null],
    [null, undefined, 'anything', 'anything']
  ];
  for (const [type, value, given, expected] of cases) {
    assert.deepEqual(service.propertyValue(declared(type, value), given), expected,
      (type ? type.name : 'null') + ' ' + JSON.stringify(given));
  }
  // A default object is copied, so instances do not share it.
  const shared = { type: Object, value: { n: 1 } };
  assert.notEqual(service.propertyValue(shared, undefined), shared.value);
});

test('observers run when their fields, their members or their containers are set', () => {
  const observers = { 'a, b.c': 1, 'list[0]': 1, 'deep.**': 1, '**': 1, other: 1 };
  const run = (...keys) => service.observersToRun(observers, keys.map(service.parsePath)).map((r) => r.key);
  assert.deepEqual(run('a'), ['a, b.c', '**']);
  assert.deepEqual(run('b'), ['a, b.c', '**']); // the container of b.c
  assert.deepEqual(run('b.c.d'), ['a, b.c', '**']); // a member inside b.c
  assert.deepEqual(run('b.x'), ['**']);
  assert.deepEqual(run('list[1]'), ['**']);
  assert.deepEqual(run('list'), ['list[0]', '**']);
  assert.deepEqual(run('deep.x.y'), ['deep.**', '**']);
  const [hit] = service.observersToRun({ 'a, b.c': 1 }, [['a']]);
  assert.deepEqual(hit.fields, [['a'], ['b', 'c']]);
});

const expr = (e) => [{ expr: e }];

test('a component tag renders a host: properties apart, its children for the slots', () => {
  const template = [{
    tag: 'todo-item', component: 'components/todo-item/todo-item', events: { select: { handler: 'onSelect', catch: false } },
    attrs: { id: 'x', class: 'outer', 'item-title': expr('t'), done: '', 'data-n': expr('n') },
    children: [{ tag: 'text', attrs: { slot: 'footer' }, children: [{ text: 'f' }] }, { text: 'body' }]
  }];
  const [host] = view.render(template, { t: 'Milk', n: 2 }, {});
  assert.equal(host.component, 'components/todo-item/todo-item');
  assert.deepEqual(host.properties, { itemTitle: 'Milk', done: '' });
  assert.equal(host.attrs.id, 'x');
  assert.equal(host.attrs.class, 'qv-todo-item outer');
  assert.deepEqual(host.dataset, { n: 2 });
  assert.equal(host.children[0].attrs.slot, 'footer');
  assert.equal(host.children[1].text, 'body');
  // Rendered by a component, every element knows its owner.
  const [inner] = view.render([{ tag: 'view' }], {}, { owner: 7 });
  assert.equal(inner.owner, 7);
});

test('<template is> renders the named template with its data as the whole scope', () => {
  const templates = {
    card: [{ tag: 'text', children: [{ text: ['', { expr: 'title' }, '/', { expr: 'n' }, '/', { expr: 'outer' }] }] }]
  };
  const use = (is, data) => [{ tag: 'template', is, data }];
  const cases = [
    [use('card', [{ spread: 'item' }]), 'T/1/'],
    [use(expr('kind'), [{ spread: 'item' }, { name: 'n', expr: '5' }]), 'T/5/'],
    [use('card', [{ name: 'title', expr: 'item.title' }]), 'T//'],
    [use('card', [{ spread: 'missing' }]), '//'],
    [use('nothing', []), '']
  ];
  for (const [template, expected] of cases) {
    const out = view.render(template, { item: { title: 'T', n: 1 }, kind: 'card', outer: 'O' }, { templates });
    const textOf = (nodes) => nodes.map((n) => (n.text !== undefined ? n.text : textOf(n.children))).join('');
    assert.equal(textOf(out), expected, JSON.stringify(template));
  }
  // A template that uses itself stops at a depth.
  const loop = { loop: [{ tag: 'view', children: [{ tag: 'template', is: 'loop', data: [] }] }] };
  const errors = [];
  const original = console.error;
  console.error = (m) => errors.push(m);
  try {
    let depth = 0;
    for (let nodes = view.render([{ tag: 'template', is: 'loop' }], {}, { templates: loop }); nodes.length; nodes = nodes[0].children) depth++;
    assert.equal(depth, 64);
  } finally {
    console.error = original;
  }
  assert.match(errors[0], /templates nest deeper than 64/);
  // A spread does not reach into prototypes.
  const out = view.render(use('card', [{ spread: 'item' }]), { item: JSON.parse('{"__proto__": {"title": "bad"}}') }, { templates });
  // An element of one text holds the text itself.
  assert.equal(out[0].text, '//');
});

// The service page with a bridge that records what it sends.
function startService(appScript) {
  const source = require('./runtime_scripts.js').read('script/service.js');
  const sent = [];
  const errors = [];
  let deliver = null;
  const context = vm.createContext({
    console: { error: (...a) => errors.push(a.join(' ')), log: () => {} },
    setTimeout, clearTimeout, Promise, URL, JSON,
    localStorage: { length: 0, key: () => null, getItem: () => null, setItem() {}, removeItem() {} },
    location: { href: 'http://127.0.0.1/appservice' },
    navigator: { language: 'en' },
    __qvConfig: { appid: 'a' },
    __qvBridge__: { send: (m) => sent.push(JSON.parse(JSON.stringify(m))), onMessage: (h) => { deliver = h; } }
  });
  context.window = context;
  vm.runInContext(source, context);
  vm.runInContext(appScript, context);
  return { sent, errors, context, receive: (m) => deliver(m), take: (name) => sent.filter((m) => m.sdkName === name) };
}

const APP = `
__qvDefine__('components/card/card.js', function (require, module, exports) {
  Component({
    properties: { title: String, count: { type: Number, value: 1 }, tags: Array },
    data: { doubled: 0 },
    observers: { count(count) { this.setData({ doubled: count * 2 }); } },
    lifetimes: {
      created() { globalThis.log.push('created ' + this.data.count); },
      attached() { globalThis.log.push('attached'); },
      ready() { globalThis.log.push('ready'); },
      detached() { globalThis.log.push('detached'); }
    },
    pageLifetimes: { show() { globalThis.log.push('show'); }, hide() { globalThis.log.push('hide'); } },
    methods: {
      onTap(e) { this.triggerEvent('select', { title: this.properties.title, at: e.detail.at }); }
    }
  });
});
__qvDefine__('pages/p/p.js', function (require, module, exports) {
  Page({ data: {}, onSelect(e) { globalThis.log.push('page got ' + JSON.stringify(e.detail) + ' from ' + e.currentTarget.id); } });
});
globalThis.log = [];
__qvLoadComponent__('components/card/card', 'components/card/card.js');
__qvLoadPage__('pages/p/p', 'pages/p/p.js');
`;

test('a component instance lives through the messages of its view', () => {
  const s = startService(APP);
  s.receive({ sdkName: 'pageCreate', viewId: 1, path: 'pages/p/p', query: {} });
  s.receive({
    sdkName: 'componentCreate', viewId: 1, componentId: 4, owner: 0, path: 'components/card/card',
    properties: { title: 'T', count: '3', unknown: 1 }, events: { select: { handler: 'onSelect' } },
    host: { id: 'c1', dataset: {} }
  });
  // Typed values, the default of tags, the observer of the given count.
  const [first] = s.take('setData').filter((m) => m.componentId === 4);
  assert.equal(first.reset, true);
  assert.deepEqual(Object.fromEntries(first.patch.map(([k, v]) => [k[0], v])),
    { doubled: 6, title: 'T', count: 3, tags: [] });
  s.receive({ sdkName: 'componentReady', viewId: 1, componentId: 4 });
  // A new value from the page: the observer runs, only the changes go out.
  const before = s.sent.length;
  s.receive({ sdkName: 'componentProps', viewId: 1, componentId: 4, properties: { count: 5 } });
  const changes = s.sent.slice(before).filter((m) => m.sdkName === 'setData' && m.componentId === 4 && !m.reset)
    .flatMap((m) => m.patch).map(([k, v]) => k.join('.') + '=' + v);
  assert.deepEqual(changes.sort(), ['count=5', 'doubled=10']);
  // A tap in the component's template calls its method, whose event
  // reaches the page's handler.
  s.receive({ sdkName: 'viewEvent', viewId: 1, componentId: 4, handler: 'onTap', event: { detail: { at: 9 } } });
  s.receive({ sdkName: 'pageHide', viewId: 1 });
  s.receive({ sdkName: 'pageShow', viewId: 1 });
  s.receive({ sdkName: 'componentDetach', viewId: 1, componentId: 4 });
  s.receive({ sdkName: 'viewEvent', viewId: 1, componentId: 4, handler: 'onTap', event: { detail: {} } });
  assert.deepEqual(Array.from(s.context.log), [
    'created 3', 'attached', 'ready', 'page got {"title":"T","at":9} from c1', 'hide', 'show', 'detached'
  ]);
  assert.deepEqual(s.errors, []);
});

test('closing the page detaches its components', () => {
  const s = startService(APP);
  s.receive({ sdkName: 'pageCreate', viewId: 1, path: 'pages/p/p', query: {} });
  s.receive({ sdkName: 'componentCreate', viewId: 1, componentId: 1, path: 'components/card/card', properties: {} });
  s.receive({ sdkName: 'pageUnload', viewId: 1 });
  assert.deepEqual(Array.from(s.context.log), ['created 1', 'attached', 'detached']);
});

test('observers that keep setting their own field are stopped', () => {
  const s = startService(`
__qvDefine__('c.js', function () {
  Component({ properties: { n: Number }, observers: { n(n) { this.setData({ n: n + 1 }); } } });
});
__qvDefine__('p.js', function () { Page({}); });
__qvLoadComponent__('c', 'c.js');
__qvLoadPage__('p', 'p.js');
`);
  s.receive({ sdkName: 'pageCreate', viewId: 1, path: 'p', query: {} });
  s.receive({ sdkName: 'componentCreate', viewId: 1, componentId: 1, path: 'c', properties: { n: 0 } });
  assert.match(s.errors.join('\n'), /keep changing their own fields/);
  assert.ok(s.take('setData').length > 0, 'the component still renders');
});

test('selector queries go to the view of the page or the component and settle with its answer', async () => {
  const s = startService(APP.replace("onTap(e) {", `measure() {
        this.createSelectorQuery().select('.inner').boundingClientRect().exec((r) => { globalThis.log.push('component ' + r[0].height); });
      },
      onTap(e) {`));
  s.receive({ sdkName: 'pageCreate', viewId: 3, path: 'pages/p/p', query: {} });
  s.receive({ sdkName: 'componentCreate', viewId: 3, componentId: 2, path: 'components/card/card', properties: {} });
  s.receive({ sdkName: 'viewEvent', viewId: 3, componentId: 2, handler: 'measure', event: {} });
  s.context.qv.createSelectorQuery().selectAll('.row').boundingClientRect().selectViewport().scrollOffset()
    .exec((r) => { s.context.log.push('page ' + r[0].length + ' ' + r[1].scrollTop); });
  await new Promise((resolve) => setTimeout(resolve, 0));
  const calls = s.take('viewCall');
  assert.equal(calls.length, 2);
  assert.deepEqual(calls.map((c) => [c.viewId, c.call, c.args.componentId]), [[3, 'selectorQuery', 2], [3, 'selectorQuery', 0]]);
  assert.deepEqual(calls[1].args.requests, [
    { selector: '.row', all: true, viewport: false, fields: 'rect' },
    { selector: null, all: false, viewport: true, fields: 'scroll' }
  ]);
  s.receive({ sdkName: 'viewCallResult', viewId: 3, callbackId: calls[1].callbackId, ok: true, result: [[{}, {}], { scrollTop: 40 }] });
  s.receive({ sdkName: 'viewCallResult', viewId: 3, callbackId: calls[0].callbackId, ok: true, result: [{ height: 12 }] });
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.deepEqual(Array.from(s.context.log).slice(-2), ['page 2 40', 'component 12']);
});
