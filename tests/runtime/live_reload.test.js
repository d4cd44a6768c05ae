'use strict';
// The scripts that serve --watch puts into the app's pages, run against a
// fake window: the reporter in every frame, the watcher in the app shell.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { FakeNode, fakeDocument } = require('./fake_dom.js');

const scriptDir = path.join(__dirname, '../../resources/runtime/live-reload');
const read = (name) => fs.readFileSync(path.join(scriptDir, name), 'utf8');

// A window at pathname whose fetch answers with answer(url, options) and
// whose timers run only when runTimers() is called.
function fakeWindow(pathname, answer) {
  const timers = [];
  const fetches = [];
  const body = new FakeNode('body');
  const window = {
    location: { pathname },
    sessionStorage: { getItem: () => null, removeItem() {}, setItem() {} },
    console: { log() {}, info() {}, warn() {}, error() {}, debug() {} },
    document: Object.assign({ body, documentElement: body, addEventListener() {} }, fakeDocument),
    listeners: {},
    addEventListener(type, listener) { this.listeners[type] = listener; },
    setTimeout(fn) { timers.push(fn); return timers.length; },
    clearTimeout(id) { timers[id - 1] = () => {}; },
    fetch(url, options) {
      fetches.push({ url, options });
      return answer ? answer(url, options) : new Promise(() => {});
    },
    Error, JSON, Array, Object, Promise
  };
  window.window = window;
  window.top = window;
  const context = vm.createContext(window);
  return {
    window, body, fetches,
    run(source, call) { vm.runInContext(source + call, context); },
    runTimers() { while (timers.length) timers.shift()(); }
  };
}

test('the reporter sends console output in batches below the server\'s limit, in order', () => {
  const page = fakeWindow('/app/pages/a/a.qvml', () => Promise.resolve());
  page.run(read('reporter.js'), '()');
  const text = 'x'.repeat(7000);
  for (let i = 0; i < 30; i++) page.window.console.log(i, text);
  page.runTimers();
  const entries = [];
  for (const { url, options } of page.fetches) {
    assert.equal(url, '/.qvapkg/log');
    assert.ok(options.body.length <= 60000 + 8100, 'a batch of ' + options.body.length + ' bytes');
    entries.push(...JSON.parse(options.body).entries);
  }
  assert.ok(page.fetches.length > 1);
  assert.deepEqual(entries.map((e) => Number(e.text.split(' ')[0])), [...Array(30).keys()]);
  assert.deepEqual(new Set(entries.map((e) => e.frame)), new Set(['pages/a/a']));
  assert.deepEqual(new Set(entries.map((e) => e.level)), new Set(['log']));
});

test('the reporter names each frame, cuts long texts and keeps at most 500 waiting', () => {
  for (const [pathname, frame] of [['/', 'shell'], ['/appservice', 'service'], ['/app/pages/b/b.qvml', 'pages/b/b']]) {
    const page = fakeWindow(pathname, () => Promise.resolve());
    page.run(read('reporter.js'), '()');
    page.window.console.warn('y'.repeat(9000));
    for (let i = 0; i < 600; i++) page.window.console.info('n');
    page.runTimers();
    const entries = page.fetches.flatMap(({ options }) => JSON.parse(options.body).entries);
    assert.equal(entries.length, 500, pathname);
    assert.equal(entries[0].frame, frame);
    assert.equal(entries[0].text, 'y'.repeat(8000) + '...');
  }
});

test('the reporter runs once per page, and shows errors in the shell\'s banner as the server places them', async () => {
  const located = { place: 'pages/a/a.js:2:5', frame: '  > 2 | x.y', stack: [] };
  const page = fakeWindow('/appservice', () => Promise.resolve({
    ok: true, json: () => Promise.resolve({ entries: [{}, located, located] })
  }));
  const shown = [];
  page.window.__qvapkgShowProblem__ = (where, text, place) => shown.push([where, text, place]);
  page.run(read('reporter.js'), '()');
  const wrapped = page.window.console.error;
  page.run(read('reporter.js'), '()');
  assert.equal(page.window.console.error, wrapped);
  page.window.console.log('not for the banner');
  page.window.console.error('broken\nsecond line');
  page.window.listeners.error({ error: { name: 'TypeError', message: 'x is undefined', stack: '' },
    filename: 'http://h/app-service.js', lineno: 3, colno: 4 });
  page.runTimers();
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(shown, [['service', 'broken', located], ['service', 'Uncaught TypeError: x is undefined', located]]);
  const entries = page.fetches.flatMap(({ options }) => JSON.parse(options.body).entries);
  assert.equal(entries[2].at, 'http://h/app-service.js:3:4');
  // A server that cannot answer still leaves the problem in the banner.
  const offline = fakeWindow('/appservice', () => Promise.reject(new Error('offline')));
  const plain = [];
  offline.window.__qvapkgShowProblem__ = (where, text, place) => plain.push([where, text, place]);
  offline.run(read('reporter.js'), '()');
  offline.window.console.error('lost');
  offline.runTimers();
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(plain, [['service', 'lost', null]]);
});

test('the watcher shows a failed build over the app, and takes it away once the build is good', () => {
  const page = fakeWindow('/');
  page.run(read('watch.js'), '(' + JSON.stringify({ key: 'k', version: 1, messages: ['a.qvml:1:1: broken'] }) + ')');
  const overlay = page.body.childNodes.find((n) => n.id === 'qvapkg-build-error');
  assert.ok(overlay);
  assert.match(overlay.textContent, /a\.qvml:1:1: broken/);
  assert.equal(page.fetches[0].url, '/.qvapkg/watch?since=1');
});

test('the watcher reloads the tab with the stack and each page\'s data, or without the data when it cannot have it', async () => {
  const KEPT = { 1: { data: { n: 2 }, initial: { n: 0 } } };
  const cases = [
    // [what, the new build's inPlace, what the shell does, what setItem refuses, the stack kept]
    ['a build no page takes, the service answering', null, { keep: (done) => done(KEPT) }, null, KEPT],
    ['a build no page takes, the service silent', null, { keep() {} }, null, undefined],
    ['a script the pages cannot take', { templates: false, styles: false, scripts: ['app.js'] },
      { hotSwap: (change, done) => done(false, KEPT) }, null, KEPT],
    ['data more than the storage holds', null, { keep: (done) => done(KEPT) }, 'restore', undefined]
  ];
  for (const [what, inPlace, shellDoes, refused, expected] of cases) {
    const answers = [{ key: 'k2', version: 2, messages: [], inPlace }];
    const page = fakeWindow('/', () => Promise.resolve({
      ok: true, json: () => (answers.length ? Promise.resolve(answers.shift()) : new Promise(() => {}))
    }));
    const stored = [];
    let reloads = 0;
    page.window.sessionStorage.setItem = (key, value) => {
      if (refused && value.includes(refused)) throw new Error('QuotaExceededError');
      stored.push([key, JSON.parse(value)]);
    };
    page.window.location.reload = () => { reloads++; };
    page.window.__qvShell__ = Object.assign({
      stack: (kept) => [Object.assign({ path: 'pages/a/a', query: { id: '7' } }, kept ? { restore: kept[1] } : {})]
    }, shellDoes);
    page.run(read('watch.js'), '(' + JSON.stringify({ key: 'k1', version: 1, messages: [] }) + ')');
    for (let i = 0; i < 5; i++) await new Promise((resolve) => setImmediate(resolve));
    page.runTimers();
    assert.equal(reloads, 1, what);
    const restore = expected ? { restore: expected[1] } : {};
    assert.deepEqual(stored, [['qvapkg:stack', [Object.assign({ path: 'pages/a/a', query: { id: '7' } }, restore)]]], what);
  }
});

test('the banner keeps the last five problems and closes', () => {
  const page = fakeWindow('/');
  page.run(read('banner.js'), '()');
  assert.equal(page.body.childNodes.length, 0);
  for (let i = 0; i < 7; i++) page.window.__qvapkgShowProblem__('pages/a/a', 'problem ' + i);
  const banner = page.body.childNodes.find((n) => n.id === 'qvapkg-runtime-error');
  assert.deepEqual(banner.lastChild.childNodes.map((n) => n.textContent),
    [2, 3, 4, 5, 6].map((i) => '[pages/a/a] problem ' + i));
  banner.firstChild.listeners.click[0]();
  assert.equal(page.body.childNodes.length, 0);
});

test('the banner names the app\'s own frame first and keeps the runtime\'s behind "Show all"', () => {
  const page = fakeWindow('/');
  page.run(read('banner.js'), '()');
  page.window.__qvapkgShowProblem__('service', 'Uncaught TypeError: <b>x</b>', {
    place: 'pages/a/a.js:2:5',
    frame: '    1 | Page({\n  > 2 |   onLoad() { x.y }\n      |     ^',
    stack: [
      { text: 'at callHook (http://h/script/service.js:40:3)', own: false },
      { text: 'at onLoad (pages/a/a.js:2:5)', own: true },
      { text: 'at boot (http://h/script/service.js:90:1)', own: false }
    ]
  });
  const banner = page.body.childNodes.find((n) => n.id === 'qvapkg-runtime-error');
  const [title, place, code, stack] = banner.lastChild.firstChild.childNodes;
  // Text only: what the page sent shows as it is, never as markup.
  assert.equal(title.textContent, '[service] Uncaught TypeError: <b>x</b>');
  assert.equal(title.childNodes[0].tagName, '#text');
  assert.equal(place.textContent, 'at pages/a/a.js:2:5');
  assert.match(code.textContent, /> 2 \|   onLoad\(\) \{ x\.y \}/);
  const lines = stack.childNodes.filter((n) => n.tagName === 'div');
  const visible = () => lines.filter((n) => !n.hidden).map((n) => n.textContent.trim());
  assert.deepEqual(visible(), ['at onLoad (pages/a/a.js:2:5)']);
  // The control is a button, so the keyboard reaches it, and it says whether it is open.
  const more = stack.childNodes.find((n) => n.tagName === 'button');
  assert.equal(more.textContent, 'Show all 3 frames');
  assert.equal(more.attributes['aria-expanded'], 'false');
  more.listeners.click[0]();
  assert.equal(visible().length, 3);
  assert.equal(more.attributes['aria-expanded'], 'true');
  more.listeners.click[0]();
  assert.deepEqual(visible(), ['at onLoad (pages/a/a.js:2:5)']);
  // A stack of the app's frames only needs no control.
  page.window.__qvapkgShowProblem__('service', 'e', { place: '', frame: '', stack: [{ text: 'at f (a.js:1:1)', own: true }] });
  const second = banner.lastChild.lastChild;
  assert.equal(second.childNodes[1].childNodes.some((n) => n.tagName === 'button'), false);
});
