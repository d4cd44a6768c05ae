'use strict';
// The runtime's palette (the custom properties at the top of app.css): named
// once, used by name everywhere the runtime draws, and readable: every text
// colour stands against each background it is drawn on at a contrast of at
// least 4.5:1.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const repo = path.join(__dirname, '../..');
const read = (file) => fs.readFileSync(path.join(repo, file), 'utf8');
const withoutComments = (css) => css.replace(/\/\*[^]*?\*\//g, '');

// The palette as declared: name -> value text.
function palette() {
  const root = /:root \{([^}]*)\}/.exec(withoutComments(read('resources/css/app.css')));
  const out = {};
  for (const [, name, value] of root[1].matchAll(/(--qv-[a-z-]+):\s*([^;]+);/g)) out[name] = value.trim();
  return out;
}

// A colour value of the palette as [r, g, b, a] (0..255, alpha 0..1):
// #rrggbb, rgba(), var() of another entry, and color-mix(in srgb, A p%, B).
function resolve(value, table) {
  value = value.trim();
  let m;
  if ((m = /^#([0-9a-f]{6})$/i.exec(value))) {
    return [0, 2, 4].map((i) => parseInt(m[1].slice(i, i + 2), 16)).concat(1);
  }
  if ((m = /^rgba\((\d+), (\d+), (\d+), ([\d.]+)\)$/.exec(value))) return m.slice(1).map(Number);
  if (value === 'transparent') return [0, 0, 0, 0];
  if ((m = /^var\((--qv-[a-z-]+)\)$/.exec(value))) {
    assert.ok(table[m[1]], value + ' names no entry of the palette');
    return resolve(table[m[1]], table);
  }
  if ((m = /^color-mix\(in srgb, (.+) (\d+)%, (.+)\)$/.exec(value))) {
    const a = resolve(m[1], table);
    const b = resolve(m[3], table);
    const p = Number(m[2]) / 100;
    return a.map((x, i) => x * p + b[i] * (1 - p));
  }
  throw new Error('cannot read the colour ' + value);
}

// A colour with alpha, drawn over an opaque one.
function over(top, bottom) {
  const a = top[3];
  return [0, 1, 2].map((i) => top[i] * a + bottom[i] * (1 - a)).concat(1);
}

function luminance([r, g, b]) {
  const channel = (c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

function contrast(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('the contrast of two colours is the known figure', () => {
  const cases = [
    ['#ffffff', '#000000', 21],
    ['#ffffff', '#ffffff', 1],
    ['#777777', '#ffffff', 4.48]
  ];
  for (const [a, b, expected] of cases) {
    assert.ok(Math.abs(contrast(resolve(a, {}), resolve(b, {})) - expected) < 0.01, a + ' on ' + b);
  }
});

// Every text colour, and the backgrounds it is drawn on. A translucent
// background is taken over the lightest and the darkest page it can cover.
const TEXT_ON = {
  '--qv-text-color': ['--qv-background-color', '--qv-page-background-color', '--qv-sheet-background-color',
    '--qv-control-surface-color'],
  '--qv-text-secondary-color': ['--qv-background-color', '--qv-page-background-color', '--qv-sheet-background-color'],
  '--qv-text-placeholder-color': ['--qv-background-color'],
  '--qv-accent-color': ['--qv-background-color'],
  '--qv-tab-color': ['--qv-background-color'],
  '--qv-tab-selected-color': ['--qv-background-color'],
  '--qv-success-color': ['--qv-background-color'],
  '--qv-warning-color': ['--qv-background-color'],
  '--qv-danger-color': ['--qv-background-color'],
  '--qv-on-accent-color': ['--qv-accent-color', '--qv-accent-pressed-color'],
  '--qv-on-danger-color': ['--qv-danger-color', '--qv-danger-pressed-color'],
  '--qv-on-overlay-color': ['--qv-overlay-color']
};

// What tells a control's edge and state apart, and the focus ring, need
// 3:1 against what they stand on: the off switch and its knob, the edge of
// a checkbox or radio, the slider's track and the edge of its thumb.
const EDGE_ON = {
  '--qv-control-border-color': ['--qv-background-color', '--qv-page-background-color', '--qv-control-surface-color'],
  '--qv-control-color': ['--qv-background-color', '--qv-page-background-color'],
  '--qv-background-color': ['--qv-control-border-color', '--qv-control-color'],
  '--qv-focus-color': ['--qv-background-color', '--qv-page-background-color', '--qv-sheet-background-color']
};

function assertContrast(pairs, least) {
  const table = palette();
  const pages = [resolve('#ffffff', {}), resolve('#000000', {})];
  for (const [text, backgrounds] of Object.entries(pairs)) {
    assert.ok(table[text], text + ' is in the palette');
    for (const background of backgrounds) {
      assert.ok(table[background], background + ' is in the palette');
      const fg = resolve(table[text], table);
      const bg = resolve(table[background], table);
      for (const page of bg[3] < 1 ? pages : [bg]) {
        const ratio = contrast(over(fg, over(bg, page)), over(bg, page));
        assert.ok(ratio >= least, text + ' on ' + background + ': ' + ratio.toFixed(2) + ':1');
      }
    }
  }
}

test('every text colour of the palette reads at 4.5:1 or more on its backgrounds', () => {
  assertContrast(TEXT_ON, 4.5);
});

test('the edges of controls and the focus ring stand out at 3:1 or more', () => {
  assertContrast(EDGE_ON, 3);
});

test('the runtime draws with the palette\'s names, not with literal colours', () => {
  const literal = /#[0-9a-f]{3,8}\b|rgba?\(|hsla?\(/i;
  const files = ['resources/css/app.css', 'resources/css/index.css', 'resources/css/base.css'];
  (function walk(dir) {
    for (const entry of fs.readdirSync(path.join(repo, dir), { withFileTypes: true })) {
      const file = dir + '/' + entry.name;
      if (entry.isDirectory()) { if (entry.name !== 'live-reload') walk(file); } else if (file.endsWith('.js')) files.push(file);
    }
  })('resources/runtime');
  for (const file of files) {
    let text = withoutComments(read(file));
    if (file === 'resources/css/app.css') text = text.replace(/:root \{[^}]*\}/, '');
    text.split('\n').forEach((line, i) => {
      // A mask image uses only the alpha of its colours.
      if (/mask-image:/.test(line)) return;
      assert.doesNotMatch(line, literal, file + ':' + (i + 1) + ': ' + line.trim());
    });
  }
  const table = palette();
  for (const name of Object.keys(table)) {
    const all = files.map((f) => read(f)).join('\n');
    assert.equal(read('resources/css/app.css').split(name + ':').length - 1, 1, name + ' is defined once');
    assert.ok(all.includes('var(' + name + ')'), name + ' is used');
  }
});
