'use strict';
// Random mini-app pages for the model-based test: a template drawn from the
// grammar the compiler accepts, the components it uses, the page's first
// data and a sequence of steps (setData calls and navigations). A case is
// plain data, so that it can be shrunk and kept as a row of a table.

/**
 * A small seeded generator (mulberry32): the same seed, the same case.
 * @param {number} seed
 */
function createRandom(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const random = {
    next,
    int: (n) => Math.floor(next() * n),
    chance: (p) => next() < p,
    pick: (list) => list[Math.floor(next() * list.length)],
    shuffle: (list) => {
      const out = list.slice();
      for (let i = out.length - 1; i > 0; i--) {
        const j = Math.floor(next() * (i + 1));
        [out[i], out[j]] = [out[j], out[i]];
      }
      return out;
    }
  };
  return random;
}

// ---------------------------------------------------------------------------
// Values. Few distinct words and numbers, so that the same value comes again.

const WORDS = ['Milk', 'Tea', 'a', 'b', ''];

function word(random) { return random.pick(WORDS); }
function small(random) { return random.int(4); }

function newRow(random, id) { return { id, name: word(random), done: random.chance(0.5) }; }

function newRows(random, keep) {
  const rows = random.shuffle(keep).slice(0, random.int(keep.length + 1));
  for (let i = random.int(3); i > 0; i--) rows.splice(random.int(rows.length + 1), 0, newRow(random, 100 + random.int(900)));
  // Keys stay unique: a row whose id came twice is dropped.
  const seen = new Set();
  return rows.filter((row) => !seen.has(row.id) && seen.add(row.id));
}

function newWords(random) {
  return random.shuffle(['x', 'y', 'z', 'w']).slice(0, random.int(5));
}

function newObject(random) {
  const members = [['name', word(random)], ['count', small(random)], ['tags', newWords(random)]];
  return Object.fromEntries(random.shuffle(members));
}

function newMap(random) {
  const keys = random.shuffle(['k1', 'k2', 'k3']).slice(0, random.int(4));
  return Object.fromEntries(keys.map((k) => [k, { name: word(random) }]));
}

/** The page's data: every shape a binding may meet. */
function newPageData(random) {
  return {
    title: word(random), n: small(random), flag: random.chance(0.5), obj: newObject(random),
    list: newRows(random, [newRow(random, 1), newRow(random, 2), newRow(random, 3)]),
    map: newMap(random), words: newWords(random)
  };
}

// ---------------------------------------------------------------------------
// Expressions, by what they stand for in a scope. A scope lists the names
// it offers with their kind: str, num, bool, row (an object with id, name,
// done), obj (name, count, tags), entry (name), rows, words.

const PAGE_SCOPE = { title: 'str', n: 'num', flag: 'bool', obj: 'obj', list: 'rows', map: 'map', words: 'words' };

function exprsOfKind(scope, kind) {
  const out = [];
  for (const [name, k] of Object.entries(scope)) {
    if (k === kind) out.push(name);
    if (k === 'row' || k === 'obj' || k === 'entry') {
      if (kind === 'str') out.push(name + '.name');
      if (kind === 'num' && k === 'row') out.push(name + '.id');
      if (kind === 'bool' && k === 'row') out.push(name + '.done');
      if (kind === 'num' && k === 'obj') out.push(name + '.count');
      if (kind === 'words' && k === 'obj') out.push(name + '.tags');
    }
    if (k === 'rows') {
      if (kind === 'num') out.push(name + '.length');
      if (kind === 'row') out.push(name + '[0]');
      if (kind === 'str') out.push(name + '[1].name');
    }
    if (k === 'words' && kind === 'str') out.push(name + '[0]');
    if (k === 'map' && kind === 'entry') out.push(name + '.k2');
  }
  return out;
}

function expr(random, scope, kind) {
  const found = exprsOfKind(scope, kind);
  if (found.length === 0) return kind === 'num' ? '1' : kind === 'bool' ? 'true' : "'-'";
  return random.pick(found);
}

/** An expression whose value is shown as text. */
function textExpr(random, scope) {
  switch (random.int(6)) {
    case 0: return expr(random, scope, 'num') + ' + 1';
    case 1: return expr(random, scope, 'bool') + " ? 'on' : 'off'";
    case 2: return expr(random, scope, 'num');
    default: return expr(random, scope, 'str');
  }
}

// ---------------------------------------------------------------------------
// Templates, as trees of {tag, attrs, children} and {text}; attrs keep their
// order. qvmlOf writes one as qvml.

const PROPERTIES = { label: 'str', count: 'num', item: 'obj', items: 'rows' };
const COMPONENT_SCOPE = { label: 'str', count: 'num', item: 'row', items: 'rows', summary: 'str' };
const CARD_SCOPE = { name: 'str', count: 'num', tags: 'words' };

function textNode(random, scope) {
  const parts = [];
  for (let i = 1 + random.int(2); i > 0; i--) parts.push(random.pick(['', 'n ', ' - ']) + '{{' + textExpr(random, scope) + '}}');
  return { text: parts.join('') };
}

function plainAttrs(random, scope) {
  const attrs = {};
  if (random.chance(0.4)) attrs.class = 'c {{' + expr(random, scope, 'bool') + " ? 'on' : ''}}";
  if (random.chance(0.3)) attrs.style = 'width: {{' + expr(random, scope, 'num') + '}}rpx';
  if (random.chance(0.3)) attrs['data-v'] = '{{' + textExpr(random, scope) + '}}';
  if (random.chance(0.2)) attrs.hidden = '{{' + expr(random, scope, 'bool') + '}}';
  return attrs;
}

/** A list directive over something of the scope; gives the item's scope. */
function listOver(random, scope, attrs) {
  const lists = [];
  for (const e of exprsOfKind(scope, 'rows')) lists.push([e, 'row', 'id']);
  for (const e of exprsOfKind(scope, 'words')) lists.push([e, 'str', '*this']);
  for (const e of exprsOfKind(scope, 'map')) lists.push([e, 'entry', null]);
  if (scope.n === 'num') lists.push(['n', 'num', null]);
  if (lists.length === 0) return null;
  const [source, itemKind, key] = random.pick(lists);
  const named = random.chance(0.3);
  const itemName = named ? 'it' + random.int(3) : 'item';
  const indexName = named ? 'ix' + random.int(3) : 'index';
  attrs['qv:for'] = '{{' + source + '}}';
  if (named) {
    attrs['qv:for-item'] = itemName;
    attrs['qv:for-index'] = indexName;
  }
  if (key && random.chance(0.6)) attrs['qv:key'] = key;
  if (random.chance(0.15)) attrs['qv:if'] = '{{' + expr(random, { [itemName]: itemKind, [indexName]: 'num' }, 'bool') + '}}';
  return Object.assign(Object.create(null), scope, { [itemName]: itemKind, [indexName]: source === 'map' ? 'str' : 'num' });
}

/**
 * Nodes for one place in a template.
 * @param {object} random
 * @param {object} scope names and kinds in scope
 * @param {number} depth levels left
 * @param {object} context {components: [names], templates: bool, slots: bool}
 */
function nodes(random, scope, depth, context) {
  const out = [];
  for (let count = 1 + random.int(3); count > 0; count--) {
    const roll = random.int(depth > 0 ? 10 : 3);
    if (roll < 2) {
      out.push(textNode(random, scope));
    } else if (roll === 2) {
      out.push({ tag: 'text', attrs: plainAttrs(random, scope), children: [textNode(random, scope)] });
    } else if (roll === 3 && depth > 0) {
      // A condition chain.
      const chain = 1 + random.int(3);
      for (let i = 0; i < chain; i++) {
        const attrs = {};
        if (i === 0) attrs['qv:if'] = '{{' + expr(random, scope, 'bool') + '}}';
        else if (i < chain - 1 || random.chance(0.5)) attrs['qv:elif'] = '{{' + expr(random, scope, 'num') + ' > ' + random.int(3) + '}}';
        else attrs['qv:else'] = '';
        out.push({ tag: random.pick(['view', 'block']), attrs, children: nodes(random, scope, depth - 1, context) });
      }
    } else if (roll <= 5) {
      const attrs = {};
      const inner = listOver(random, scope, attrs) || scope;
      const tag = random.chance(0.3) ? 'block' : 'view';
      if (tag === 'view') Object.assign(attrs, plainAttrs(random, inner));
      out.push({ tag, attrs, children: nodes(random, inner, depth - 1, context) });
    } else if (roll === 6 && context.components.length > 0) {
      out.push(componentUse(random, scope, depth, context));
    } else if (roll === 7 && context.templates) {
      out.push(templateUse(random, scope));
    } else if (roll === 8 && context.slots) {
      out.push({ tag: 'slot', attrs: random.chance(0.5) ? { name: 'foot' } : {}, children: [] });
    } else if (roll === 9) {
      out.push({ tag: 'input', attrs: { value: '{{' + expr(random, scope, 'str') + '}}' }, children: [] });
    } else {
      out.push({ tag: 'view', attrs: plainAttrs(random, scope), children: nodes(random, scope, depth - 1, context) });
    }
  }
  return out;
}

function componentUse(random, scope, depth, context) {
  const attrs = {};
  const inner = random.chance(0.4) ? listOver(random, scope, attrs) || scope : scope;
  for (const [name, kind] of Object.entries(PROPERTIES)) {
    if (!random.chance(0.7)) continue;
    const objects = kind === 'obj' ? exprsOfKind(inner, 'row').concat(exprsOfKind(inner, 'obj'), exprsOfKind(inner, 'entry')) : null;
    attrs[name] = '{{' + (objects && objects.length ? random.pick(objects) : expr(random, inner, kind)) + '}}';
  }
  const children = [];
  if (random.chance(0.5)) children.push(textNode(random, inner));
  if (random.chance(0.4)) children.push({ tag: 'text', attrs: { slot: 'foot' }, children: [textNode(random, inner)] });
  if (depth > 1 && random.chance(0.3)) children.push(...nodes(random, inner, depth - 2, Object.assign({}, context, { components: [] })));
  return { tag: random.pick(context.components), attrs, children };
}

function templateUse(random, scope) {
  const rows = exprsOfKind(scope, 'row');
  if (rows.length && random.chance(0.5)) return { tag: 'template', attrs: { is: 'row', data: '{{...' + random.pick(rows) + '}}' }, children: [] };
  const data = random.chance(0.5) && scope.obj === 'obj'
    ? '{{...obj}}'
    : '{{name: ' + expr(random, scope, 'str') + ', count: ' + expr(random, scope, 'num') + '}}';
  return { tag: 'template', attrs: { is: 'card', data }, children: [] };
}

const ROW_SCOPE = { id: 'num', name: 'str', done: 'bool' };

/**
 * One case: a page with its named templates and components, its first data
 * and its steps.
 * @param {number} seed
 */
function newCase(seed) {
  const random = createRandom(seed);
  const componentNames = ['card-a', 'card-b'].slice(0, random.int(3));
  const components = componentNames.map((name) => ({
    name, tree: nodes(random, COMPONENT_SCOPE, 2, { components: [], templates: false, slots: true })
  }));
  const templates = {
    card: nodes(random, CARD_SCOPE, 1, { components: [], templates: false, slots: false }),
    row: nodes(random, ROW_SCOPE, 1, { components: [], templates: false, slots: false })
  };
  const tree = nodes(random, PAGE_SCOPE, 3, { components: componentNames, templates: true, slots: false });
  const data = newPageData(random);
  const steps = [];
  let current = JSON.parse(JSON.stringify(data));
  for (let i = 2 + random.int(6); i > 0; i--) {
    const step = random.chance(0.15) ? { navigate: random.chance(0.5) ? 'cover' : 'coverAndChange' } : { set: newChanges(random, current) };
    if (step.navigate === 'coverAndChange') step.set = newChanges(random, current);
    if (step.set) current = applyChanges(current, step.set);
    steps.push(step);
  }
  return { seed, components, templates, tree, data, steps };
}

// ---------------------------------------------------------------------------
// setData changes: a path into the data, a whole new member, the same value.

/** Every path into the data, as setData keys. */
function pathsOf(value, prefix, out) {
  if (Array.isArray(value)) {
    value.forEach((v, i) => { out.push(prefix + '[' + i + ']'); pathsOf(v, prefix + '[' + i + ']', out); });
  } else if (value && typeof value === 'object') {
    for (const k of Object.keys(value)) {
      const p = prefix ? prefix + '.' + k : k;
      out.push(p);
      pathsOf(value[k], p, out);
    }
  }
  return out;
}

function valueAt(data, path) {
  return segmentsOf(path).reduce((v, k) => (v == null ? undefined : v[k]), data);
}

/** A new value of the same shape as the old one. */
function newValueLike(random, old, path) {
  if (random.chance(0.15)) return JSON.parse(JSON.stringify(old === undefined ? null : old)); // the same again
  if (typeof old === 'string') return word(random);
  if (typeof old === 'number') return path.endsWith('.id') ? 100 + random.int(900) : small(random);
  if (typeof old === 'boolean') return !old;
  if (Array.isArray(old)) return old.length && typeof old[0] === 'object' ? newRows(random, old) : newWords(random);
  if (old && typeof old === 'object') {
    if ('tags' in old) return random.chance(0.5) ? Object.fromEntries(random.shuffle(Object.entries(old))) : newObject(random);
    if ('id' in old) return random.chance(0.5) ? Object.fromEntries(random.shuffle(Object.entries(old))) : newRow(random, old.id);
    if (path === 'map') return random.chance(0.5) ? Object.fromEntries(random.shuffle(Object.entries(old))) : newMap(random);
    return { name: word(random) };
  }
  return word(random);
}

function newChanges(random, data) {
  const changes = {};
  // A later key of one setData sees what the earlier ones changed.
  for (let i = 1 + random.int(2); i > 0; i--) {
    const paths = pathsOf(data, '', []).filter((p) => !/\.id$/.test(p) || random.chance(0.2));
    const path = random.chance(0.3) ? random.pick(Object.keys(data)) : random.pick(paths);
    changes[path] = newValueLike(random, valueAt(data, path), path);
    data = applyChanges(data, { [path]: changes[path] });
  }
  return changes;
}

/** "a.b[2]" as ['a', 'b', 2]. */
function segmentsOf(path) {
  return Array.from(path.matchAll(/\[(\d+)\]|([^.[\]]+)/g), (m) => (m[1] !== undefined ? Number(m[1]) : m[2]));
}

/** The data after setData(changes), containers made where a path has none. */
function applyChanges(data, changes) {
  const out = JSON.parse(JSON.stringify(data));
  for (const [path, value] of Object.entries(changes)) {
    const keys = segmentsOf(path);
    let target = out;
    keys.slice(0, -1).forEach((k, i) => {
      if (target[k] === null || typeof target[k] !== 'object') target[k] = typeof keys[i + 1] === 'number' ? [] : {};
      target = target[k];
    });
    target[keys[keys.length - 1]] = JSON.parse(JSON.stringify(value));
  }
  return out;
}

// ---------------------------------------------------------------------------
// qvml text.

function escapeText(text) { return text.replace(/&/g, '&amp;').replace(/</g, '&lt;'); }
function escapeAttr(text) { return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;'); }

function qvmlOf(list) {
  return list.map((node) => {
    if (node.text !== undefined) return escapeText(node.text);
    const attrs = Object.entries(node.attrs || {}).map(([k, v]) => (v === '' && k === 'qv:else' ? ' ' + k : ' ' + k + '="' + escapeAttr(v) + '"')).join('');
    const children = node.children || [];
    return children.length ? '<' + node.tag + attrs + '>' + qvmlOf(children) + '</' + node.tag + '>' : '<' + node.tag + attrs + '/>';
  }).join('');
}

/** The files of a case's page and components, as the compiler reads them. */
function pageQvml(theCase) {
  const defs = Object.entries(theCase.templates || {}).map(([name, body]) => '<template name="' + name + '">' + qvmlOf(body) + '</template>').join('\n');
  return defs + '\n' + qvmlOf(theCase.tree) + '\n';
}

module.exports = { createRandom, newCase, applyChanges, qvmlOf, pageQvml };
