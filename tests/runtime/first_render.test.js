'use strict';
// A view shows the initial data that its page's HTML hands it (the data the
// compiler read from the page's script) before the service has run the
// script; the service's first data then comes as an ordinary change. Pages
// built by the real compiler open in a simulated tab with and without that
// early render, in several orders of the frames' messages: the early render
// must show the literal, and the page must end exactly as without it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { buildApp, buildFiles, pageName, qvapkgCommand, writtenCase } = require('./support/built_app.js');
const { createTab } = require('./support/simulated_tab.js');
const { createRandom, newCase } = require('./support/random_case.js');
const { snapshot, firstDifference } = require('./support/dom_snapshot.js');

const LIST_QVML = '<view class="title">{{title}}</view>\n' +
  '<view qv:for="{{list}}" qv:key="id" class="row {{item.id === selected ? \'on\' : \'\'}}">{{item.name}}</view>\n';
const LITERAL = "{ title: 'Hello', selected: 2, list: [{ id: 1, name: 'one' }, { id: 2, name: 'two' }] }";

// Each page: its files, whether its view gets initial data, and what the
// view must show before the service's data (first) and after (last).
const PAGES = [
  {
    name: 'literal', qvml: LIST_QVML, js: `Page({ data: ${LITERAL} });`, early: true,
    check: (first, last) => assert.equal(first, last)
  },
  { name: 'computed', qvml: LIST_QVML, js: "Page({ data: { title: 'T' + 1, selected: 0, list: [] } });", early: false },
  {
    name: 'loaded', qvml: LIST_QVML, early: true,
    js: `Page({ data: ${LITERAL}, onLoad() { this.setData({ title: 'Loaded', 'list[1].name': 'zwei', selected: 1 }); } });`,
    check: (first, last) => {
      assert.match(first, /"Hello"[^]*"two"/);
      assert.match(last, /"Loaded"[^]*"zwei"/);
    }
  },
  {
    name: 'components', early: true,
    qvml: '<card label="{{label}}"></card>\n<card qv:for="{{more}}" qv:key="*this" label="{{item}}"></card>\n',
    json: JSON.stringify({ usingComponents: { card: '/components/card/card' } }),
    js: "Page({ data: { label: 'first', more: ['a', 'b'] }, onLoad() { this.setData({ more: ['b', 'c'] }); } });",
    // The cards show once their own data has come.
    check: (first, last) => {
      assert.equal(first.match(/#shadow/g).length, 3);
      assert.equal(last.match(/"mine"/g).length, 3);
      assert.match(last, /"first"[^]*"b"[^]*"c"/);
    }
  },
  {
    name: 'hostile', early: true,
    qvml: '<view class="s">{{s}}</view><view class="t">{{t}}</view>\n',
    js: "Page({ data: { s: '</script><b>bold</b><!--', t: 'a\\u2028b\u2029c' } });",
    check: (first, last, view) => {
      assert.equal(first, last);
      assert.ok(first.includes(JSON.stringify('</script><b>bold</b><!--')), first);
      assert.ok(first.includes(JSON.stringify('a\u2028b\u2029c')), first);
      assert.equal(view.root.document.querySelector('b'), null);
    }
  },
  {
    name: 'proto', early: false,
    qvml: '<view>{{polluted}}</view>\n',
    js: 'Page({ data: { __proto__: { polluted: "yes" } } });',
    check: () => assert.equal({}.polluted, undefined)
  },
  {
    name: 'empty', qvml: '<view class="fixed">no data</view>\n', js: 'Page({});', early: true,
    check: (first, last) => assert.equal(first, last)
  }
];

function appFiles() {
  const files = {
    'app.json': JSON.stringify({ pages: PAGES.map((p) => `pages/${p.name}/${p.name}`) }),
    'app.js': 'App({});\n',
    'components/card/card.json': JSON.stringify({ component: true }),
    'components/card/card.qvml': '<text class="label">{{label}}</text><text class="own">{{own}}</text>\n',
    'components/card/card.js': "Component({ properties: { label: String }, data: { own: 'mine' } });\n"
  };
  for (const page of PAGES) {
    const stem = `pages/${page.name}/${page.name}`;
    files[stem + '.qvml'] = page.qvml;
    files[stem + '.js'] = page.js;
    if (page.json) files[stem + '.json'] = page.json;
  }
  return files;
}

const EMPTY_PAGE = '<div class="qv-page">\n';
const pageElement = (view) => view.root.document.body.querySelector('.qv-page');

/**
 * Opens a page in a new tab; returns what its view showed as it loaded
 * (null before it rendered anything) and once every message was taken.
 */
async function openPage(app, path, seed, early) {
  let first = null;
  const tab = createTab(app, createRandom(seed), {}, {
    initialData: early,
    onViewLoaded: (entry, view) => { first = snapshot(pageElement(view)); }
  });
  tab.navigate('appLaunch', '/' + path);
  await tab.settle();
  return { first, last: snapshot(pageElement(tab.topView())), errors: tab.errors, view: tab.topView() };
}

test('a page shows its literal initial data at once and ends as it would without it', { skip: !qvapkgCommand() && 'no qvapkg command' }, async (t) => {
  const app = buildFiles(appFiles());
  for (const page of PAGES) {
    const path = `pages/${page.name}/${page.name}`;
    await t.test(page.name, async () => {
      assert.equal(typeof app.initialData[path] === 'string', page.early, 'initial data handed to the view');
      const before = await openPage(app, path, 1, false);
      assert.deepEqual(before.errors, []);
      for (let seed = 1; seed <= 8; seed++) {
        const after = await openPage(app, path, seed, true);
        assert.deepEqual(after.errors, [], 'seed ' + seed);
        assert.equal(after.last, before.last, 'seed ' + seed + ': ' + firstDifference(before.last, after.last));
        if (page.early) page.check(after.first, after.last, after.view);
        else assert.equal(after.first, EMPTY_PAGE, 'nothing rendered before the service\'s data');
      }
    });
  }
});

// Random pages of the compiler's grammar, with components, their first data
// given as the literal of Page(): with the early render or without, each
// ends the same, and one without components shows its end at once.
test('random pages end the same with the early render as without it', { skip: !qvapkgCommand() && 'no qvapkg command' }, async () => {
  const seed = Number(process.env.QVAPKG_MODEL_SEED) || 52011;
  const cases = Array.from({ length: 40 }, (_, i) => writtenCase(newCase(seed + i)));
  const app = buildApp(cases, true);
  const globals = () => ({ __modelPages: [], __modelLog: [], __modelIds: 0 });
  for (let i = 0; i < cases.length; i++) {
    const path = pageName(i);
    const where = 'case seed ' + cases[i].seed;
    assert.equal(typeof app.initialData[path], 'string', where + ': initial data handed to the view');
    const open = async (early) => {
      let first = null;
      const tab = createTab(app, createRandom(cases[i].seed), globals(), {
        initialData: early, onViewLoaded: (entry, view) => { first = snapshot(pageElement(view)); }
      });
      tab.navigate('appLaunch', '/' + path);
      await tab.settle();
      assert.deepEqual(tab.errors, [], where);
      return { first, last: snapshot(pageElement(tab.topView())) };
    };
    const before = await open(false);
    const after = await open(true);
    assert.equal(after.last, before.last, where + ': ' + firstDifference(before.last, after.last));
    if (cases[i].components.length === 0) assert.equal(after.first, after.last, where + ': the early render');
  }
});
