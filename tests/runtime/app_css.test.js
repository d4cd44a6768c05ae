'use strict';
// The components stylesheet shares each view with the app's own styles, and
// the app must win with any rule, however light.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const css = fs.readFileSync(path.join(__dirname, '../../resources/css/app.css'), 'utf8')
  .replace(/\/\*[^]*?\*\//g, '');
// Keyframes hold steps, not selectors.
const rulesText = css.replace(/@keyframes[^{]*\{(?:[^{}]*\{[^{}]*\})*[^{}]*\}/g, '');

function rules(text) {
  const out = [];
  for (const [, selectors, body] of text.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    out.push({ selectors: selectors.split(',').map((s) => s.trim()), body: body.trim() });
  }
  return out;
}

test('every component rule weighs nothing, so that any rule of the app wins', () => {
  assert.doesNotMatch(rulesText, /@/, 'nested rules would need a parser of their own here');
  const all = rules(rulesText);
  assert.ok(all.some((r) => r.selectors.includes(':where(.qv-button)')), 'the rules were read');
  for (const { selectors, body } of all) {
    for (const selector of selectors) {
      if (selector === ':root') {
        for (const declaration of body.split(';').map((d) => d.trim()).filter(Boolean)) {
          assert.match(declaration, /^--qv-[a-z-]+:/, ':root names colours only: ' + declaration);
        }
        continue;
      }
      // One :where() around the whole selector, a pseudo-element after it.
      assert.match(selector, /^:where\([^()]*(\([^()]*\)[^()]*)*\)(::[a-z-]+)?$/, selector);
    }
  }
});

test('the default colours are named once and used by name', () => {
  const index = fs.readFileSync(path.join(__dirname, '../../resources/css/index.css'), 'utf8');
  for (const name of ['--qv-accent-color', '--qv-tab-color', '--qv-tab-selected-color']) {
    assert.equal(css.split(name + ':').length - 1, 1, name + ' is defined once in app.css');
    assert.doesNotMatch(index, new RegExp(name + ':'), name + ' is not defined again in index.css');
  }
  assert.match(css, /:where\(\.qv-modal-confirm\) \{[^}]*color: var\(--qv-accent-color\)/);
  assert.match(index, /\.tabbar-item \{[^}]*color: var\(--qv-tab-color\)/);
  assert.match(index, /\.tabbar-item-selected \{[^}]*color: var\(--qv-tab-selected-color\)/);
});
