'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const shell = require('./runtime_scripts.js').load('script/build.js');
const { FakeNode, fakeDocument } = require('./fake_dom.js');

test('page URLs resolve against the current page', () => {
  const cases = [
    ['/pages/detail/detail?id=3', 'pages/todo/todo', 'pages/detail/detail', { id: '3' }],
    ['pages/detail/detail', 'pages/todo/todo', 'pages/todo/pages/detail/detail', {}],
    ['../detail/detail?a=1&b=x%20y', 'pages/todo/todo', 'pages/detail/detail', { a: '1', b: 'x y' }],
    ['./other', 'pages/todo/todo', 'pages/todo/other', {}],
    ['/pages/a/a.qvml?flag', 'pages/b/b', 'pages/a/a', { flag: '' }],
    ['/pages/a/a?bad=%E0', 'x', 'pages/a/a', { bad: '%E0' }]
  ];
  for (const [url, from, path, query] of cases) {
    assert.deepEqual(shell.resolvePageUrl(url, from), { path, query }, url);
  }
});

test('a kept query is written back as the URL that reopens it', () => {
  const cases = [{}, { id: '3' }, { a: 'x y', 'b&c': '=?/' }, { empty: '' }, { n: 7 }];
  for (const query of cases) {
    const text = shell.queryText(query);
    assert.equal(text === '', Object.keys(query).length === 0);
    const expected = Object.fromEntries(Object.entries(query).map(([k, v]) => [k, String(v)]));
    assert.deepEqual(shell.resolvePageUrl('/pages/a/a' + text, '').query, expected, text);
  }
});

test('a page window overrides the app window', () => {
  const config = { window: { navigationBarTitleText: 'App', navigationBarTextStyle: 'black', pages: { '/p': { navigationBarTitleText: 'P' } } } };
  assert.equal(shell.windowOf(config, 'p').navigationBarTitleText, 'P');
  assert.equal(shell.windowOf(config, 'p').navigationBarTextStyle, 'black');
  assert.equal(shell.windowOf(config, 'q').navigationBarTitleText, 'App');
  assert.equal(shell.windowOf({}, 'q').navigationBarTitleText, undefined);
});

test('tab pages are found by their page path', () => {
  const config = { tabBar: { list: [{ pagePath: 'a' }, null, { pagePath: 'b' }] } };
  assert.equal(shell.tabIndexOf(config, 'b'), 2);
  assert.equal(shell.tabIndexOf(config, 'c'), -1);
  assert.equal(shell.tabIndexOf({}, 'a'), -1);
});

function stackOf(tabs, maxDepth) {
  const pages = ['tab/a', 'tab/b', 'p/one', 'p/two'];
  return shell.createPageStack({
    isPage: (p) => pages.includes(p),
    isTab: (p) => tabs.includes(p),
    maxDepth: maxDepth || 5
  });
}
const to = (path, query) => ({ path, query: query || {} });
const paths = (stack) => stack.entries().map((e) => e.path);

test('the stack opens, replaces and closes pages', () => {
  const stack = stackOf(['tab/a', 'tab/b']);
  const launch = stack.apply('appLaunch', to('tab/a'));
  assert.equal(launch.opened.path, 'tab/a');
  const one = stack.apply('navigateTo', to('p/one', { id: '3' }));
  assert.deepEqual(one.opened.query, { id: '3' });
  assert.equal(one.previous.path, 'tab/a');
  assert.equal(stack.depth(), 2);
  const redirect = stack.apply('redirectTo', to('p/two'));
  assert.deepEqual(redirect.closed.map((e) => e.path), ['p/one']);
  assert.equal(stack.top().path, 'p/two');
  const back = stack.apply('navigateBack', null, 5);
  assert.deepEqual(back.closed.map((e) => e.path), ['p/two']);
  assert.equal(back.current, launch.opened);
  assert.throws(() => stack.apply('navigateBack', null, 1), /already at the first page/);
});

test('tab pages stay open behind each other; other pages close on a tab switch', () => {
  const stack = stackOf(['tab/a', 'tab/b']);
  const a = stack.apply('appLaunch', to('tab/a')).opened;
  stack.apply('navigateTo', to('p/one'));
  const toB = stack.apply('switchTab', to('tab/b'));
  assert.deepEqual(toB.closed.map((e) => e.path), ['p/one']);
  assert.deepEqual(paths(stack).sort(), ['tab/a', 'tab/b']);
  const backToA = stack.apply('switchTab', to('tab/a'));
  assert.equal(backToA.opened, null);
  assert.equal(backToA.current, a);
  assert.equal(stack.depth(), 1);
  // Tab b is still open, but the stack is tab a alone.
  assert.deepEqual(stack.stack().map((e) => e.path), ['tab/a']);
  const relaunch = stack.apply('reLaunch', to('p/one'));
  assert.deepEqual(relaunch.closed.map((e) => e.path).sort(), ['tab/a', 'tab/b']);
  assert.deepEqual(paths(stack), ['p/one']);
});

test('the stack refuses what the app may not do, and changes nothing then', () => {
  const stack = stackOf(['tab/a'], 3);
  stack.apply('appLaunch', to('tab/a'));
  const cases = [
    ['navigateTo', to('tab/a'), /is a tab page; use switchTab/],
    ['redirectTo', to('tab/a'), /is a tab page/],
    ['switchTab', to('p/one'), /is not a tab page/],
    ['navigateTo', to('p/missing'), /is not a page of this app/],
    ['jump', to('p/one'), /unknown navigation/],
    ['navigateTo', shell.resolvePageUrl('javascript:alert(1)//', 'p/one'), /is not a page of this app/],
    ['reLaunch', shell.resolvePageUrl('https://example.test/p/one', 'p/one'), /is not a page of this app/]
  ];
  for (const [type, target, message] of cases) {
    assert.throws(() => stack.apply(type, target), message, type);
    assert.deepEqual(paths(stack), ['tab/a'], type);
  }
  stack.apply('navigateTo', to('p/one'));
  stack.apply('navigateTo', to('p/two'));
  assert.throws(() => stack.apply('navigateTo', to('p/one')), /the page stack is full \(3 pages\)/);
  assert.equal(stack.depth(), 3);
});

test('the shell\'s elements never carry script', () => {
  const h = shell.elementFactory(fakeDocument);
  assert.throws(() => h('button', { onclick: 'alert(1)' }), /event-handler attribute/);
  assert.throws(() => h('button', { ONCLICK: 'alert(1)' }), /event-handler attribute/);
  const errors = [];
  const log = console.error;
  console.error = (m) => errors.push(m);
  try {
    const cases = [
      ['javascript:alert(1)', undefined],
      ['\u0001 JAVASCRIPT:alert(1)', undefined],
      ['data:text/html,<script>alert(1)</script>', undefined],
      ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
      ['images/tab.png', 'images/tab.png']
    ];
    for (const [src, expected] of cases) {
      assert.equal(h('img', { src }).attributes.src, expected, src);
    }
  } finally {
    console.error = log;
  }
  assert.equal(errors.length, 3);
  const clicked = [];
  const button = h('button', { class: 'b', text: 'Go', on: { click: () => clicked.push(1) } }, null, false, h('span', {}, 'x'));
  button.listeners.click[0]();
  assert.deepEqual([button.className, button.childNodes.length, clicked], ['b', 2, [1]]);
});

test('the tab bar draws every icon, at the bottom and at the top, in the stylesheet\'s colours unless the app names its own', () => {
  const h = shell.elementFactory(fakeDocument);
  const list = [{ pagePath: 'a', text: 'A', iconPath: 'a.png', selectedIconPath: 'a-on.png' }, { pagePath: 'b', text: 'B', iconPath: 'b.png' }];
  for (const position of ['bottom', 'top']) {
    const el = new FakeNode('div');
    assert.equal(shell.drawTabBar(h, el, { bar: { position, list }, index: 0, onSelect() {} }), true);
    const icons = el.childNodes.map((button) => button.childNodes.find((c) => c.className === 'tabbar-icon'));
    assert.deepEqual(icons.map((i) => i && i.attributes.src), ['a-on.png', 'b.png'], position);
    assert.deepEqual(el.childNodes.map((button) => button.style.color), ['', ''], position);
  }
  const own = new FakeNode('div');
  shell.drawTabBar(h, own, { bar: { list, color: '#111', selectedColor: '#222' }, index: 1, onSelect() {} });
  assert.deepEqual(own.childNodes.map((button) => button.style.color), ['#111', '#222']);
  // A tab list: the selected tab is the one Tab stops at.
  assert.equal(own.attributes.role, 'tablist');
  assert.deepEqual(own.childNodes.map((tab) => [tab.attributes.role, tab.attributes['aria-selected'], tab.attributes.tabindex]),
    [['tab', 'false', '-1'], ['tab', 'true', '0']]);
  const hidden = new FakeNode('div');
  assert.equal(shell.drawTabBar(h, hidden, { bar: { list }, index: -1, onSelect() {} }), false);
  assert.equal(hidden.childNodes.length, 0);
});

test('the address names the page on top; a start opens what it and the history entry name', () => {
  assert.equal(shell.addressOf({ path: 'pages/detail/detail', query: { id: 3 } }), '#/pages/detail/detail?id=3');
  const isPage = (p) => ['pages/a/a', 'pages/detail/detail'].includes(p);
  const a = { path: 'pages/a/a', query: {} };
  const detail = { path: 'pages/detail/detail', query: { id: '3' } };
  const cases = [
    // [hash, history state, pages opened, unknown page]
    ['', null, [], null],
    ['#/', null, [], null],
    ['#/pages/detail/detail?id=3', null, [detail], null],
    ['#/pages/detail/detail?id=3', { qvStack: [a, detail] }, [a, detail], null],
    // A kept stack whose top the address no longer names, or that holds a
    // page the app lost, gives way to the address.
    ['#/pages/detail/detail?id=4', { qvStack: [a, detail] }, [{ path: 'pages/detail/detail', query: { id: '4' } }], null],
    ['#/pages/detail/detail?id=3', { qvStack: [{ path: 'pages/gone/gone', query: {} }, detail] }, [detail], null],
    ['#/pages/nothing/nothing', { qvStack: [a] }, [], 'pages/nothing/nothing']
  ];
  for (const [hash, state, stack, unknown] of cases) {
    assert.deepEqual(shell.stackToOpen({ hash, state, isPage }), { stack, unknown }, hash + ' ' + JSON.stringify(state));
  }
});

// A tab's history as the browser keeps it: entries, the one the tab is at,
// popstate after go().
function fakeHistory() {
  const entries = [{ state: null, url: '' }];
  let at = 0;
  const history = {
    onPop: null,
    get state() { return entries[at].state; },
    get url() { return entries[at].url; },
    get length() { return entries.length; },
    pushState(state, title, url) { entries.splice(at + 1); entries.push({ state: structuredClone(state), url }); at++; },
    replaceState(state, title, url) { entries[at] = { state: structuredClone(state), url }; },
    go(delta) { at += delta; history.onPop(); }
  };
  return history;
}

// A page stack that records its navigations in a history, as the shell does.
function pagesWithHistory(history) {
  const pages = { open: [] };
  const pageHistory = shell.createPageHistory(history, {
    stack: () => pages.open,
    back: (delta) => { pages.open = pages.open.slice(0, -delta); },
    reopen: (wanted) => { pages.open = wanted; }
  });
  history.onPop = pageHistory.moved;
  pages.go = (openType, next, closed) => {
    pages.open = next;
    pageHistory.record(openType, closed || 0);
  };
  return pages;
}

test('the history follows the page stack, and Back goes back a page', () => {
  const history = fakeHistory();
  const pages = pagesWithHistory(history);
  const page = (path) => ({ path, query: {} });
  const open = () => pages.open.map((p) => p.path);
  pages.go('appLaunch', [page('a')]);
  pages.go('navigateTo', [page('a'), page('b')]);
  pages.go('navigateTo', [page('a'), page('b'), page('c')]);
  assert.equal(history.url, '#/c');
  assert.equal(history.length, 3);
  // The browser's Back: the stack loses its top page.
  history.go(-1);
  assert.deepEqual(open(), ['a', 'b']);
  assert.equal(history.url, '#/b');
  // An in-app navigateBack goes back in the history too, and nothing more.
  pages.go('navigateBack', [page('a')], 1);
  assert.deepEqual(open(), ['a']);
  assert.equal(history.url, '#/a');
  // redirectTo replaces the entry; Forward reopens the stack it holds.
  pages.go('redirectTo', [page('d')]);
  assert.equal(history.url, '#/d');
  history.go(1);
  assert.deepEqual(open(), ['a', 'b']);
});

test('a hot swap reloads the pages the service names, once each and only open ones, and only when every frame took it', () => {
  const cases = [
    // [what, the service's answer, the views' answers, done, reloaded]
    ['the service names a page', [true, [2]], [true, true], true, [2]],
    ['an id named twice or no open page\'s', [true, [2, 9, 2, '1', null]], [true, true], true, [2]],
    ['a view could not take it', [true, [2]], [true, false], false, []],
    ['the service could not take it', [false, [2]], [true, true], false, []],
    ['a view\'s own list counts for nothing', [true, []], [true, true], true, []]
  ];
  for (const [what, service, views, expectedDone, expectedReloads] of cases) {
    const reloaded = [];
    const sent = [];
    let done = null;
    const relay = shell.createHotSwapRelay({
      viewIds: () => [1, 2],
      toService: (m) => sent.push(['service', m]),
      toView: (id, m) => sent.push([id, m])
    }, (id) => reloaded.push(id));
    // A route that a view's answer takes: no list of pages.
    const routes = shell.createMessageRoutes({ frames: {}, hotSwapResult: relay.answer });
    relay.start({ build: 3, templates: false, scripts: ['pages/a/a.js'] }, (ok) => { done = ok; });
    assert.deepEqual(sent.map(([to]) => to), ['service', 1, 2], what);
    routes.fromService({ sdkName: 'hotSwapResult', ok: service[0], reload: service[1] });
    views.forEach((ok, i) => routes.fromView({ id: i + 1 }, { sdkName: 'hotSwapResult', ok, reload: [1] }));
    assert.equal(done, expectedDone, what);
    assert.deepEqual(reloaded, expectedReloads, what);
  }
});

test('the pages\' data before a reload of the tab is asked of the service once, however many wait for it', () => {
  const cases = [
    // [what the service sends, what each waiter gets]
    [{ 1: { data: { n: 1 }, initial: {} } }, { 1: { data: { n: 1 }, initial: {} } }],
    ['no object', undefined],
    [[1, 2], undefined],
    [undefined, undefined]
  ];
  for (const [sent, expected] of cases) {
    const asked = [];
    const relay = shell.createHotSwapRelay({ toService: (m) => asked.push(m.sdkName) }, () => {});
    const routes = shell.createMessageRoutes({ frames: {}, pagesKept: relay.kept });
    const got = [];
    relay.keep((kept) => got.push(kept));
    relay.keep((kept) => got.push(kept));
    assert.deepEqual(asked, ['keepPages'], JSON.stringify(sent));
    routes.fromService({ sdkName: 'pagesKept', kept: sent });
    assert.deepEqual(got, [expected, expected], JSON.stringify(sent));
    routes.fromService({ sdkName: 'pagesKept', kept: sent });
    assert.equal(got.length, 2, 'an answer nobody waits for is dropped');
  }
});
