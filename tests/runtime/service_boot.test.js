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

const swapBundle = (page) => `
__qvDefine__('app.js', function () { globalThis.appRuns = (globalThis.appRuns || 0) + 1; App({}); });
__qvDefine__('pages/a/a.js', function () { ${page} });
__qvRequire__('app.js');
__qvLoadPage__('pages/a/a', 'pages/a/a.js');
`;
const PAGE = "Page({ data: { n: 1, label: 'x' }, onLoad() { this.setData({ n: 2 }); }, onTap() { this.setData({ n: 5 }); } });";

test('a hot swap gives an open page its new methods and changed initial data, and runs nothing else', async () => {
  const cases = [
    {
      what: 'a new method and a new initial value',
      page: "Page({ data: { n: 1, label: 'y' }, onLoad() { this.setData({ n: 2 }); }, onTap() { this.setData({ n: 7 }); } });",
      scripts: ['pages/a/a.js'], ok: true, data: [[['label'], 'y']], tapped: 7
    },
    {
      what: 'a lifetime that has run already',
      page: "Page({ data: { n: 1, label: 'x' }, onLoad() { this.setData({ n: 3 }); }, onTap() { this.setData({ n: 7 }); } });",
      scripts: ['pages/a/a.js'], ok: false, data: [], tapped: 5
    },
    { what: 'a module no page or component defines', page: PAGE, scripts: ['util.js'], ok: false, data: [], tapped: 5 }
  ];
  for (const c of cases) {
    const service = startService(swapBundle(PAGE));
    service.receive({ sdkName: 'pageCreate', viewId: 1, path: 'pages/a/a', query: {} });
    const loaded = withBundles(service, [swapBundle(c.page)]);
    const before = service.sent.length;
    service.receive({ sdkName: 'hotSwap', build: 2, scripts: c.scripts });
    await flush();
    await flush();
    assert.deepEqual(plain(service.take('hotSwapResult')), [{ sdkName: 'hotSwapResult', ok: c.ok }], c.what);
    assert.equal(service.context.appRuns, 1, c.what + ': the app script did not run again');
    assert.deepEqual(loaded, c.scripts[0] === 'util.js' ? [] : ['/app-service.js?build=2'], c.what);
    const patches = service.sent.slice(before).filter((m) => m.sdkName === 'setData').map((m) => m.patch);
    assert.deepEqual(plain(patches), c.data.length ? [c.data] : [], c.what + ': only the changed initial data');
    service.receive({ sdkName: 'viewEvent', viewId: 1, handler: 'onTap', event: {} });
    assert.deepEqual(plain(service.take('setData').pop().patch), [[['n'], c.tapped]], c.what + ': the handler');
  }
});
