'use strict';
// The service runtime as the service page runs it: loaded into a fresh
// context with the page's globals and a bridge that records what it sends.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const source = require('./runtime_scripts.js').read('script/service.js');

function memoryStorage() {
  const map = new Map();
  return {
    get length() { return map.size; },
    key: (i) => Array.from(map.keys())[i] ?? null,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => map.set(k, String(v)),
    removeItem: (k) => map.delete(k)
  };
}

function startService(appScript, config) {
  const sent = [];
  let deliver = null;
  const context = vm.createContext({
    console: { error: () => {}, log: () => {} },
    setTimeout, clearTimeout, Promise, URL, JSON,
    localStorage: memoryStorage(),
    location: { href: 'http://127.0.0.1/appservice' },
    navigator: { language: 'en' },
    __qvConfig: Object.assign({ appid: 'app1', isTourist: true,
      userInfo: { nickName: 'N', headUrl: '/images/kd.png', gender: 0, city: 'C', province: 'P' } }, config || {}),
    __qvBridge__: { send: (m) => sent.push(JSON.parse(JSON.stringify(m))), onMessage: (h) => { deliver = h; } }
  });
  context.window = context;
  vm.runInContext(source, context);
  vm.runInContext(appScript, context);
  return {
    sent,
    context,
    receive: (message) => deliver(message),
    take: (name) => sent.filter((m) => m.sdkName === name)
  };
}

// Values made inside the context have its own prototypes.
const plain = (value) => JSON.parse(JSON.stringify(value));

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

const APP = `
__qvDefine__('app.js', function (require, module, exports) {
  App({ onLaunch(o) { this.launched = o.path; } });
});
__qvDefine__('util.js', function (require, module, exports) { exports.twice = (n) => 2 * n; });
__qvDefine__('pages/a/a.js', function (require, module, exports) {
  const util = require('../../util');
  Page({
    data: { n: 1, list: [{ done: false }, { done: false }] },
    onLoad(query) { this.setData({ n: util.twice(Number(query.n)) }); this.log = ['load']; },
    onShow() { this.log.push('show'); },
    onReady() { this.log.push('ready'); },
    onHide() { this.log.push('hide'); },
    onUnload() { globalThis.unloaded = this.route; },
    onTap(event) { this.setData({ ['list[' + event.currentTarget.dataset.i + '].done']: true }); },
    onToast() { this.result = qv.showToast({ title: 'hi' }); }
  });
});
__qvRequire__('app.js');
__qvLoadPage__('pages/a/a', 'pages/a/a.js');
`;

test('a page is created with its query, sends its whole data once, then only changes', async () => {
  const service = startService(APP);
  service.receive({ sdkName: 'appLaunch', path: 'pages/a/a', query: {}, systemInfo: { windowWidth: 375 } });
  assert.equal(service.context.getApp().launched, 'pages/a/a');
  service.receive({ sdkName: 'pageStack', viewIds: [7] });
  service.receive({ sdkName: 'pageCreate', viewId: 7, path: 'pages/a/a', query: { n: '21' } });
  const first = service.take('setData');
  assert.equal(first.length, 1);
  assert.equal(first[0].reset, true);
  assert.equal(first[0].viewId, 7);
  assert.deepEqual(Object.fromEntries(first[0].patch.map(([[k], v]) => [k, v])).n, 42);

  service.receive({ sdkName: 'viewEvent', viewId: 7, handler: 'onTap', event: { currentTarget: { dataset: { i: 1 } } } });
  const second = service.take('setData')[1];
  assert.deepEqual(second.patch, [[['list', 1, 'done'], true]]);
  assert.equal(second.reset, false);

  service.receive({ sdkName: 'pageReady', viewId: 7 });
  service.receive({ sdkName: 'pageHide', viewId: 7 });
  service.receive({ sdkName: 'pageShow', viewId: 7 });
  const page = service.context.getCurrentPages()[0];
  assert.deepEqual(plain(page.log), ['load', 'show', 'ready', 'hide', 'show']);
  service.receive({ sdkName: 'pageUnload', viewId: 7 });
  assert.equal(service.context.unloaded, 'pages/a/a');
  assert.equal(service.context.getCurrentPages().length, 0);
});

test('a shell API call waits for the shell\'s answer', async () => {
  const service = startService(APP);
  service.receive({ sdkName: 'pageStack', viewIds: [1] });
  service.receive({ sdkName: 'pageCreate', viewId: 1, path: 'pages/a/a', query: { n: '1' } });
  service.receive({ sdkName: 'viewEvent', viewId: 1, handler: 'onToast', event: {} });
  await flush();
  const [call] = service.take('invokeApi');
  assert.equal(call.api, 'showToast');
  assert.deepEqual(call.args, { title: 'hi', icon: 'success', duration: 1500 });
  service.receive({ sdkName: 'apiResult', callbackId: call.callbackId, ok: false, error: 'no room' });
  await assert.rejects(service.context.getCurrentPages()[0].result, /no room/);
});

test('getCurrentPages() is the shell\'s page stack, bottom first, also across tab switches', () => {
  const service = startService(['tab/a', 'tab/b', 'p/one'].map((route) => `
    __qvDefine__('${route}.js', function () {
      Page({ onLoad() { (globalThis.seenAtLoad = globalThis.seenAtLoad || []).push(getCurrentPages().map((p) => p.route)); } });
    });
    __qvLoadPage__('${route}', '${route}.js');`).join(''));
  const routes = () => plain(service.context.getCurrentPages().map((p) => p.route));
  // What the shell sends for: launch on tab a, open p/one, switch to tab b,
  // switch back to tab a (tab b stays alive behind it).
  const steps = [
    [[{ sdkName: 'pageStack', viewIds: [1] }, { sdkName: 'pageCreate', viewId: 1, path: 'tab/a' }], ['tab/a']],
    [[{ sdkName: 'pageStack', viewIds: [1, 2] }, { sdkName: 'pageCreate', viewId: 2, path: 'p/one' }], ['tab/a', 'p/one']],
    [[{ sdkName: 'pageStack', viewIds: [3] }, { sdkName: 'pageUnload', viewId: 2 },
      { sdkName: 'pageCreate', viewId: 3, path: 'tab/b' }], ['tab/b']],
    [[{ sdkName: 'pageStack', viewIds: [1] }, { sdkName: 'pageHide', viewId: 3 }, { sdkName: 'pageShow', viewId: 1 }], ['tab/a']]
  ];
  for (const [messages, expected] of steps) {
    messages.forEach(service.receive);
    assert.deepEqual(routes(), expected, JSON.stringify(messages[0]));
  }
  assert.deepEqual(plain(service.context.seenAtLoad), [['tab/a'], ['tab/a', 'p/one'], ['tab/b']],
    'a page sees itself on top while it loads');
});

test('the user profile comes from the configuration while the app is a guest', async () => {
  const guest = startService('');
  const { userInfo } = await guest.context.qv.getUserInfo();
  assert.deepEqual(plain(userInfo), { nickName: 'N', avatarUrl: '/images/kd.png', gender: 0, city: 'C', province: 'P' });
  const member = startService('', { isTourist: false });
  await assert.rejects(member.context.qv.getUserInfo(), /no user profile/);
});

test('storage is kept under the app id and bounded by MaxLocalstorageSize', () => {
  const service = startService('', { projectConfig: { Setting: { MaxLocalstorageSize: 0.0001 } } });
  const qv = service.context.qv;
  qv.setStorageSync('k', 'v');
  assert.equal(qv.getStorageSync('k'), 'v');
  assert.equal(service.context.localStorage.getItem('qv:app1:k'), '"v"');
  assert.throws(() => qv.setStorageSync('big', 'x'.repeat(200)), /storage limit reached/);
  assert.deepEqual(plain(qv.getStorageInfoSync().keys), ['k']);
});

test('a page script without Page() or with a failing onLoad does not stop the service', () => {
  const service = startService(`
    __qvDefine__('pages/b/b.js', function () { throw new Error('broken'); });
    __qvLoadPage__('pages/b/b', 'pages/b/b.js');
  `);
  service.receive({ sdkName: 'pageCreate', viewId: 2, path: 'pages/b/b', query: {} });
  assert.equal(service.take('setData')[0].reset, true);
});

// serve --watch's hotSwap: the new bundle, served as /app-service.js, runs
// when the frame appends its script element; here a fake document runs it.
function withBundles(service, bundles) {
  const loaded = [];
  service.context.document = {
    head: {
      appendChild(script) {
        loaded.push(script.src);
        vm.runInContext(bundles.shift(), service.context);
        setTimeout(() => script.onload(), 0);
      }
    },
    createElement: () => ({ remove() {} })
  };
  return loaded;
}

// An app of two pages and a component, as the bundler writes it: page a
// imports utils/names.js, whose module the bundle keeps to itself (each run
// of a bundle makes it afresh), page b holds the component.
const SWAP_APP = {
  app: 'App({ globalData: { theme: "light" } });',
  names: "exports.greet = (who) => 'hi ' + who;",
  a: `Page({
    data: { count: 0, note: 'x', greeting: '' },
    onLoad(query) { globalThis.loads.push('a'); this.setData({ greeting: names.greet(query.who) }); },
    onTap() { this.setData({ count: this.data.count + 1 }); }
  });`,
  b: `Page({
    data: { typed: '' },
    onLoad() { globalThis.loads.push('b'); },
    onInput(event) { this.setData({ typed: event.detail.value }); }
  });`,
  c: "Component({ properties: { label: String }, data: { open: false } });",
  appImports: []
};

function swapBundle(edit) {
  const app = Object.assign({}, SWAP_APP, edit);
  return `(() => {
globalThis.loads = globalThis.loads || [];
const namesModule = (() => { let m; return () => m || (m = (function () { const exports = {}; ${app.names} return exports; })()); })();
__qvDefine__('app.js', function () { globalThis.appRuns = (globalThis.appRuns || 0) + 1; ${app.app} });
__qvDefine__('components/c/c.js', function () { ${app.c} });
__qvDefine__('pages/a/a.js', function () { const names = namesModule(); ${app.a} });
__qvDefine__('pages/b/b.js', function () { ${app.b} });
__qvRequire__('app.js');
__qvLoadComponent__('components/c/c', 'components/c/c.js');
__qvLoadPage__('pages/a/a', 'pages/a/a.js');
__qvLoadPage__('pages/b/b', 'pages/b/b.js');
__qvImports__(${JSON.stringify({
    'app.js': app.appImports, 'pages/a/a.js': ['utils/names.js'], 'pages/b/b.js': ['components/c/c.js'],
    'components/c/c.js': [], 'utils/names.js': [], 'utils/unused.js': []
  })});
})();`;
}

// Page a (view 1) under page b (view 2), each with what its user did.
function openSwapApp() {
  const service = startService(swapBundle({}));
  service.receive({ sdkName: 'pageStack', viewIds: [1, 2] });
  service.receive({ sdkName: 'pageCreate', viewId: 1, path: 'pages/a/a', query: { who: 'Ann' } });
  service.receive({ sdkName: 'viewEvent', viewId: 1, handler: 'onTap', event: {} });
  service.receive({ sdkName: 'pageHide', viewId: 1 });
  service.receive({ sdkName: 'pageCreate', viewId: 2, path: 'pages/b/b', query: {} });
  service.receive({ sdkName: 'componentCreate', viewId: 2, componentId: 3, path: 'components/c/c', properties: { label: 'L' } });
  service.receive({ sdkName: 'viewEvent', viewId: 2, handler: 'onInput', event: { detail: { value: 'half typed' } } });
  service.sent.length = 0;
  return service;
}

const pageData = (service, route) => plain(service.context.getCurrentPages().find((p) => p.route === route).data);

test('a hot swap takes each edit in place where it can, and names the pages to reload, which come back with their data', async () => {
  const A_BEFORE = { count: 1, note: 'x', greeting: 'hi Ann' };
  const B_BEFORE = { typed: 'half typed' };
  const cases = [
    {
      what: 'a method body', scripts: ['pages/a/a.js'],
      edit: { a: SWAP_APP.a.replace('count + 1', 'count + 10') },
      ok: true, reload: [], a: A_BEFORE, tapped: 11, loads: []
    },
    {
      what: 'a lifetime body', scripts: ['pages/a/a.js'],
      edit: { a: SWAP_APP.a.replace("greet(query.who)", "greet(query.who) + '!'") },
      ok: true, reload: [1], a: { count: 1, note: 'x', greeting: 'hi Ann!' }, tapped: 2, loads: ['a']
    },
    {
      what: 'a data initial value', scripts: ['pages/a/a.js'],
      edit: { a: SWAP_APP.a.replace("note: 'x'", "note: 'y'") },
      ok: true, reload: [], a: { count: 1, note: 'y', greeting: 'hi Ann' }, tapped: 2, loads: []
    },
    {
      what: 'a lifetime and an initial value at once', scripts: ['pages/a/a.js'],
      edit: { a: SWAP_APP.a.replace("note: 'x'", "note: 'y'").replace("greet(query.who)", "greet('Bo')") },
      ok: true, reload: [1], a: { count: 1, note: 'y', greeting: 'hi Bo' }, tapped: 2, loads: ['a']
    },
    {
      what: 'a component property', scripts: ['components/c/c.js'],
      edit: { c: "Component({ properties: { label: String, size: Number }, data: { open: false } });" },
      ok: true, reload: [2], a: A_BEFORE, tapped: 2, loads: ['b']
    },
    {
      what: 'a shared module that one of two pages imports', scripts: ['utils/names.js'],
      edit: { names: "exports.greet = (who) => 'hello ' + who;" },
      ok: true, reload: [1], a: { count: 1, note: 'x', greeting: 'hello Ann' }, tapped: 2, loads: ['a']
    },
    {
      what: 'a module that nothing imports', scripts: ['utils/unused.js'],
      edit: {}, ok: true, reload: [], a: A_BEFORE, tapped: 2, loads: []
    },
    {
      what: 'app.js', scripts: ['app.js'],
      edit: { app: 'App({ globalData: { theme: "dark" } });' }, ok: false, reload: [], a: A_BEFORE, tapped: 2, loads: []
    },
    {
      what: 'a shared module that app.js imports', scripts: ['utils/names.js'],
      edit: { appImports: ['utils/names.js'] }, ok: false, reload: [], a: A_BEFORE, tapped: 2, loads: []
    }
  ];
  for (const c of cases) {
    const service = openSwapApp();
    service.context.loads.length = 0;
    const loaded = withBundles(service, [swapBundle(c.edit)]);
    service.receive({ sdkName: 'hotSwap', build: 2, scripts: c.scripts });
    await flush();
    await flush();
    assert.deepEqual(loaded, ['/app-service.js?build=2'], c.what);
    const [result, ...more] = plain(service.take('hotSwapResult'));
    assert.deepEqual([result.ok, result.reload, more], [c.ok, c.reload, []], c.what);
    if (!c.ok) {
      // The app starts again with the new build; the shell opens the same
      // pages, each with what the answer kept of it.
      const restarted = startService(swapBundle(c.edit));
      restarted.receive({ sdkName: 'pageStack', viewIds: [5, 6] });
      restarted.receive({ sdkName: 'pageCreate', viewId: 5, path: 'pages/a/a', query: { who: 'Ann' }, restore: result.kept[1] });
      restarted.receive({ sdkName: 'pageCreate', viewId: 6, path: 'pages/b/b', query: {}, restore: result.kept[2] });
      assert.deepEqual(pageData(restarted, 'pages/a/a'), c.a, c.what + ': page a after the restart');
      assert.deepEqual(pageData(restarted, 'pages/b/b'), B_BEFORE, c.what + ': page b after the restart');
    }
    // What the shell does with the answer.
    for (const viewId of c.reload) service.receive({ sdkName: 'pageReload', viewId });
    assert.equal(service.context.appRuns, 1, c.what + ': the app script did not run again');
    assert.deepEqual(plain(service.context.loads), c.loads, c.what + ': onLoad ran only where it had to');
    assert.deepEqual(pageData(service, 'pages/a/a'), c.a, c.what + ': page a');
    assert.deepEqual(pageData(service, 'pages/b/b'), B_BEFORE, c.what + ': page b');
    const touched = [...new Set(service.take('setData').map((m) => m.viewId))];
    assert.deepEqual(touched, c.loads.map((p) => ({ a: 1, b: 2 })[p]).concat(c.what === 'a data initial value' ? [1] : []),
      c.what + ': only the affected view heard of it');
    assert.equal(service.context.getCurrentPages().length, 2, c.what + ': the stack');
    service.receive({ sdkName: 'viewEvent', viewId: 1, handler: 'onTap', event: {} });
    assert.equal(pageData(service, 'pages/a/a').count, c.tapped, c.what + ': the handler');
  }
});

test('a reloaded page takes from its old data only what its new onLoad and initial data leave alone', async () => {
  const script = (onLoad, initial) => `__qvDefine__('p.js', function () { Page({ data: ${initial}, onLoad() { ${onLoad} } }); });
    __qvLoadPage__('p', 'p.js');
    __qvImports__({ 'p.js': [] });`;
  const cases = [
    // [what, the new onLoad, the new initial data, data after the reload]
    ['setData in onLoad wins', "this.setData({ a: 'new' });", "{ a: '', b: '' }", { a: 'new', b: 'kept b', c: 'kept c' }],
    ['a member set in place in onLoad wins', "this.data.a = 'in place';", "{ a: '', b: '' }", { a: 'in place', b: 'kept b', c: 'kept c' }],
    ['a path set in onLoad keeps its member as onLoad left it', "this.setData({ 'a.x': 1 });", "{ a: {}, b: '' }", { a: { x: 1 }, b: 'kept b', c: 'kept c' }],
    ['a changed initial value starts anew', 'this.n = 1;', "{ a: '', b: 'fresh' }", { a: 'kept a', b: 'fresh', c: 'kept c' }],
    ['a member that the old page added comes back', 'this.n = 1;', "{ a: '', b: '' }", { a: 'kept a', b: 'kept b', c: 'kept c' }]
  ];
  for (const [what, onLoad, initial, expected] of cases) {
    const service = startService(script('', "{ a: '', b: '' }"));
    service.receive({ sdkName: 'pageStack', viewIds: [1] });
    service.receive({ sdkName: 'pageCreate', viewId: 1, path: 'p', query: {} });
    service.context.getCurrentPages()[0].setData({ a: 'kept a', b: 'kept b', c: 'kept c' });
    withBundles(service, [script(onLoad, initial)]);
    service.receive({ sdkName: 'hotSwap', build: 2, scripts: ['p.js'] });
    await flush();
    await flush();
    assert.deepEqual(plain(service.take('hotSwapResult').pop().reload), [1], what);
    service.receive({ sdkName: 'pageReload', viewId: 1 });
    const reset = service.take('setData').pop();
    assert.equal(reset.reset, true, what);
    assert.deepEqual(plain(Object.fromEntries(reset.patch.map(([[k], v]) => [k, v]))), expected, what);
  }
});

test('the service hands over every open page\'s data when the shell asks, before the tab reloads', () => {
  const service = openSwapApp();
  service.receive({ sdkName: 'keepPages' });
  const [answer, ...more] = plain(service.take('pagesKept'));
  assert.deepEqual(more, []);
  assert.deepEqual(answer.kept, {
    1: { data: { count: 1, note: 'x', greeting: 'hi Ann' }, initial: { count: 0, note: 'x', greeting: '' } },
    2: { data: { typed: 'half typed' }, initial: { typed: '' } }
  });
});

test('a page opened with something other than kept data opens anew', () => {
  const restores = [undefined, 'data', [], { data: [1] }, { data: { n: 5 } }, { data: { n: 5 }, initial: 'x' }, { initial: {} }];
  for (const restore of restores) {
    const service = startService(`__qvDefine__('p.js', function () { Page({ data: { n: 1 } }); });
      __qvLoadPage__('p', 'p.js');`);
    service.receive({ sdkName: 'pageStack', viewIds: [1] });
    service.receive({ sdkName: 'pageCreate', viewId: 1, path: 'p', query: {}, restore });
    assert.deepEqual(plain(service.context.getCurrentPages()[0].data), { n: 1 }, JSON.stringify(restore));
  }
});
