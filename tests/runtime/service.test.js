'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const service = require('./runtime_scripts.js').load('script/service.js');

test('parsePath splits names, indices and quoted names', () => {
  const cases = [
    ['a', ['a']],
    ['a.b.c', ['a', 'b', 'c']],
    ['list[2]', ['list', 2]],
    ['list[2].done', ['list', 2, 'done']],
    ['m[0][1]', ['m', 0, 1]],
    ["m['key with spaces'].x", ['m', 'key with spaces', 'x']],
    ['a\\.b', ['a.b']]
  ];
  for (const [key, segments] of cases) assert.deepEqual(service.parsePath(key), segments, key);
});

test('parsePath refuses malformed and reserved paths', () => {
  for (const key of ['', 'a.', '.a', 'a[', 'a[x]', 'a[1]b', 'a..b', '__proto__.x', 'a.constructor']) {
    assert.throws(() => service.parsePath(key), /setData: bad path/, key);
  }
});

test('cloneData copies as a JSON round trip does', () => {
  const protoMember = JSON.parse('{"__proto__": {"x": 1}, "y": 2}');
  const cases = [
    ['nested', { a: [1, 'two', { three: true, none: null }], b: {} }],
    ['dropped members', { f() {}, u: undefined, s: Symbol('s'), kept: 1 }],
    ['array holes and drops', [undefined, function () {}, 1, , 2]],
    ['numbers JSON cannot write', { nan: NaN, inf: Infinity, minus: -Infinity, zero: -0 }],
    ['a date', { when: new Date(86400000) }],
    ['boxed values', { s: new String('x'), n: new Number(2), b: new Boolean(false) }],
    ['toJSON', { v: { toJSON() { return 'shown'; } } }],
    ['a class instance', { p: new (class Point { constructor() { this.x = 1; } })() }],
    ['a member named __proto__', protoMember],
    ['a Map', { m: new Map([[1, 2]]) }],
    ['a top-level string', 'text']
  ];
  for (const [name, value] of cases) {
    const copy = service.cloneData(value);
    assert.equal(JSON.stringify(copy), JSON.stringify(value), name);
    assert.deepEqual(copy, JSON.parse(JSON.stringify(value)), name);
  }
  assert.equal(service.cloneData(undefined), undefined);
  const shared = { list: [{ id: 1 }] };
  assert.notEqual(service.cloneData(shared).list, shared.list, 'containers are copied');
  const cycle = {};
  cycle.self = cycle;
  assert.throws(() => service.cloneData(cycle), TypeError);
  assert.throws(() => service.cloneData({ big: 1n }), TypeError);
});

test('computeSetData sends only the members that changed', () => {
  const data = { list: [{ title: 'a', done: false }, { title: 'b', done: false }], text: 'x' };
  const snapshot = structuredClone(data);
  const next = structuredClone(data.list);
  next[1].done = true;
  const patch = service.computeSetData(data, snapshot, { list: next, text: 'x' });
  assert.deepEqual(patch, [[['list', 1, 'done'], true]]);
  assert.equal(data.list[1].done, true);
  assert.equal(snapshot.list[1].done, true);
});

test('computeSetData sees a change that the app made in place before calling it', () => {
  const data = { list: [1, 2] };
  const snapshot = structuredClone(data);
  data.list.push(3);
  const patch = service.computeSetData(data, snapshot, { list: data.list });
  assert.deepEqual(patch, [[['list'], [3], 2, 0]]);
});

test('computeSetData creates missing containers along a path', () => {
  const data = {};
  const snapshot = {};
  const patch = service.computeSetData(data, snapshot, { 'a.b[1].c': 5 });
  assert.equal(data.a.b.length, 2);
  assert.deepEqual(data.a.b[1], { c: 5 });
  assert.deepEqual(patch, [[['a', 'b', 1, 'c'], 5]]);
});

test('diffInto replaces whole values whose shape changed, and splices arrays that lost or gained members', () => {
  const cases = [
    [{ a: 1, b: 2 }, { a: 1 }, [[['o'], { a: 1 }]]],
    [[1, 2], [1, 2, 3], [[['o'], [3], 2, 0]]],
    [[1, 2, 3, 4], [1, 2, 4], [[['o'], [], 2, 1]]],
    [[1, 2, 3], [0, 1, 2, 3], [[['o'], [0], 0, 0]]],
    [[1, 2, 3], [1, 9, 8, 3], [[['o'], [9, 8], 1, 1]]],
    [[1, 2], [3], [[['o'], [3]]]],
    [[{ id: 1, t: 'a' }, { id: 2, t: 'b' }], [{ id: 2, t: 'b' }, { id: 1, t: 'a' }], [[['o'], [{ id: 2, t: 'b' }, { id: 1, t: 'a' }]]]],
    [[{ id: 1, t: 'a' }, { id: 2, t: 'b' }], [{ id: 1, t: 'a' }, { id: 3, t: 'c' }], [[['o', 1], { id: 3, t: 'c' }]]],
    [[{ id: 1, t: 'a' }, { id: 2, t: 'b' }], [{ id: 1, t: 'x' }, { id: 2, t: 'b' }], [[['o', 0, 't'], 'x']]],
    [{ a: 1 }, { a: 1, b: 2 }, [[['o', 'b'], 2]]],
    ['x', { a: 1 }, [[['o'], { a: 1 }]]],
    [{ a: [1] }, { a: [1] }, []],
    // A qv:for over an object follows its members' order.
    [{ a: 1, b: 2 }, { b: 2, a: 1 }, [[['o'], { b: 2, a: 1 }]]],
    [{ a: 1, b: 2 }, { a: 1, b: 3, c: 4 }, [[['o', 'b'], 3], [['o', 'c'], 4]]],
    [{ k: { a: 1, b: 2 } }, { k: { b: 2, a: 1 } }, [[['o', 'k'], { b: 2, a: 1 }]]]
  ];
  for (const [before, after, expected] of cases) {
    const out = [];
    service.diffInto(before, after, ['o'], out);
    assert.deepEqual(out, expected, JSON.stringify([before, after]));
  }
});

// The patch's twin is the whole new value: applied to the old data, the
// patch must give it.
test('diffInto patches, applied by the view, turn the old data into the new', () => {
  const view = require('./runtime_scripts.js').load('script/view.js');
  let state = 7;
  const next = (n) => { state = (state * 1103515245 + 12345) % 2147483648; return state % n; };
  const value = (depth) => {
    const kind = next(depth > 2 ? 3 : 5);
    if (kind === 0) return next(4);
    if (kind === 1) return ['a', 'b', 'c'][next(3)];
    if (kind === 2) return null;
    if (kind === 3) return Array.from({ length: next(5) }, () => value(depth + 1));
    const object = {};
    for (const name of ['p', 'q', 'r']) if (next(2)) object[name] = value(depth + 1);
    return object;
  };
  const vary = (v) => {
    if (Array.isArray(v) && next(2)) {
      const copy = v.map(vary);
      if (next(2)) copy.splice(next(copy.length + 1), next(2), ...Array.from({ length: next(3) }, () => value(2)));
      return copy;
    }
    if (v && typeof v === 'object' && !Array.isArray(v) && next(2)) {
      return Object.fromEntries(Object.entries(v).map(([k, m]) => [k, vary(m)]));
    }
    return next(4) ? v : value(1);
  };
  for (let i = 0; i < 500; i++) {
    const before = { list: value(0), other: value(1) };
    const after = { list: vary(before.list), other: before.other };
    const patch = [];
    service.diffInto(before.list, after.list, ['list'], patch);
    assert.deepEqual(view.applyPatch(structuredClone(before), patch), after, JSON.stringify({ before, after, patch }));
  }
});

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

test('storage keeps JSON values per app prefix', () => {
  const backend = memoryStorage();
  const a = service.createStorage(backend, 'qv:a:', 1000);
  const b = service.createStorage(backend, 'qv:b:', 1000);
  a.set('todos', [{ title: 't', done: true }]);
  b.set('todos', 'other');
  assert.deepEqual(a.get('todos'), [{ title: 't', done: true }]);
  assert.equal(b.get('todos'), 'other');
  assert.equal(a.get('missing'), '');
  a.clear();
  assert.equal(a.has('todos'), false);
  assert.equal(b.has('todos'), true);
});

test('storage refuses a write past its limit and keeps the old value', () => {
  const backend = memoryStorage();
  const store = service.createStorage(backend, 'p:', 20);
  store.set('k', 'short');
  assert.throws(() => store.set('k', 'x'.repeat(30)), /storage limit reached: setting "k" would use \d+ bytes/);
  assert.equal(store.get('k'), 'short');
  store.set('k', 'replacement');  // replacing counts the old value out
  assert.equal(store.info().keys.length, 1);
});

test('checkRequestDomain admits only listed hosts when the list is not empty', () => {
  const base = 'http://127.0.0.1:8080/appservice';
  const cases = [
    ['https://api.example.org/x', [], null],
    ['https://api.example.org/x', ['api.example.org'], null],
    ['https://api.example.org/x', ['https://api.example.org'], null],
    ['https://API.example.org/x', ['api.example.org'], null],
    ['https://evil.example/x', ['api.example.org'], /evil.example is not in RequestDomain/],
    ['https://api.example.org.evil/x', ['api.example.org'], /not in RequestDomain/],
    ['/local', ['api.example.org'], /127.0.0.1:8080 is not in RequestDomain/],
    ['ftp://api.example.org/', [], /only http and https/],
    // Entries are host and port: a local API server on another port.
    ['http://127.0.0.1:3000/items', ['127.0.0.1:3000'], null],
    ['http://127.0.0.1:3000/items', ['http://127.0.0.1:3000/'], null],
    ['http://127.0.0.1:8080/items', ['127.0.0.1:3000'], /127.0.0.1:8080 is not in RequestDomain/],
    ['http://localhost:3000/items', ['127.0.0.1:3000'], /localhost:3000 is not/],
    ['http://127.0.0.1/items', ['127.0.0.1:3000'], /127.0.0.1 is not/]
  ];
  for (const [url, list, expected] of cases) {
    const result = service.checkRequestDomain(url, list, base);
    if (expected === null) assert.equal(result, null, url);
    else assert.match(result, expected, url);
  }
});

test('withCallbacks calls success or fail and settles the promise', async () => {
  const ok = service.withCallbacks(() => 7);
  const bad = service.withCallbacks(() => { throw new Error('nope'); });
  let seen;
  assert.equal(await ok({ success: (r) => { seen = r; } }), 7);
  assert.equal(seen, 7);
  await assert.rejects(bad({}), /nope/);
  const failure = await new Promise((resolve) => bad({ fail: resolve }));
  assert.equal(failure.errMsg, 'nope');
});

test('request headers pass the black or white list of HTTPSetting', () => {
  const headers = { 'User-Agent': 'x', Accept: 'a', 'X-Token': 't' };
  assert.deepEqual(service.filterHeaders(headers, { HTTPHeaderMode: 'BlackList', HeaderBlackList: ['user-agent'] }),
    { Accept: 'a', 'X-Token': 't' });
  assert.deepEqual(service.filterHeaders(headers, { HTTPHeaderMode: 'WhiteList', HeaderWhiteList: ['X-TOKEN'] }),
    { 'X-Token': 't' });
  assert.deepEqual(service.filterHeaders(headers, undefined), headers);
});

test('the limiter runs at most its number of tasks at once, in order', async () => {
  const limit = service.createLimiter(2);
  let running = 0;
  let most = 0;
  const order = [];
  const task = (n) => () => new Promise((resolve) => {
    running++;
    most = Math.max(most, running);
    order.push(n);
    setTimeout(() => { running--; resolve(n); }, 5);
  });
  const failing = assert.rejects(limit(() => Promise.reject(new Error('boom'))), /boom/);
  const results = await Promise.all([1, 2, 3, 4, 5].map((n) => limit(task(n))));
  await failing;
  assert.deepEqual(results, [1, 2, 3, 4, 5]);
  assert.deepEqual(order, [1, 2, 3, 4, 5]);
  assert.equal(most, 2);
});

test('a storage write the browser refuses says which key', () => {
  const backend = memoryStorage();
  backend.setItem = () => { throw new Error('QuotaExceededError'); };
  const store = service.createStorage(backend, 'p:', 1000);
  assert.throws(() => store.set('k', 1), /storage: the browser refused to store "k": QuotaExceededError/);
});
