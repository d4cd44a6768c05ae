'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const shell = require('../../resources/script/build.js');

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

test('a page window overrides the app window', () => {
  const config = { window: { navigationBarTitleText: 'App', navigationBarTextStyle: 'black', pages: { p: { navigationBarTitleText: 'P' } } } };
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
