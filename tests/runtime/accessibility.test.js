'use strict';
// What the rendered elements say to assistive technology, and the keys of
// the controls that move a value.
const test = require('node:test');
const assert = require('node:assert/strict');
const view = require('./runtime_scripts.js').load('script/view.js');

const tap = { tap: { handler: 'onTap' } };
const node = (tag, attrs, children, events) => ({ tag, attrs: attrs || {}, children: children || [], events });
const only = (vnode, names) => Object.fromEntries(names.filter((n) => vnode.attrs[n] !== undefined).map((n) => [n, vnode.attrs[n]]));
const NAMES = ['role', 'tabindex', 'alt', 'aria-hidden', 'aria-label', 'aria-haspopup', 'aria-valuemin', 'aria-valuemax',
  'aria-roledescription'];

test('elements get the roles, stops and names of what they are, and the author\'s own win', () => {
  const cases = [
    ['a tapped view is a button', node('view', {}, [], tap), { role: 'button', tabindex: '0' }],
    ['a tapped view that holds a button is only reachable',
      node('view', {}, [node('text'), node('view', {}, [node('button')])], tap), { tabindex: '0' }],
    ['a tapped view that holds a tapped text is only reachable',
      node('view', {}, [node('text', {}, [], tap)], tap), { tabindex: '0' }],
    ['a view without a handler is left alone', node('view'), {}],
    ['the author\'s role and tabindex stay', node('view', { role: 'link', tabindex: '-1' }, [], tap), { role: 'link', tabindex: '-1' }],
    ['the author\'s aria attributes pass', node('text', { 'aria-label': 'Close' }, [], tap),
      { role: 'button', tabindex: '0', 'aria-label': 'Close' }],
    ['native controls keep their own', node('button', {}, [], tap), {}],
    ['a navigator is a link already', node('navigator', { url: '/pages/a/a' }, [], tap), {}],
    ['an image without text is decorative', node('image', { src: '/a.png' }), { alt: '' }],
    ['an image says its alt', node('image', { src: '/a.png', alt: 'A cat' }), { alt: 'A cat' }],
    ['an image says its aria-label', node('image', { src: '/a.png', 'aria-label': 'A cat' }), { 'aria-label': 'A cat' }],
    ['an icon is decorative', node('icon', { type: 'success' }), { 'aria-hidden': 'true' }],
    ['a named icon is an image', node('icon', { type: 'success', 'aria-label': 'Done' }), { role: 'img', 'aria-label': 'Done' }],
    ['a switch', node('switch'), { role: 'switch' }],
    ['groups', node('checkbox-group'), { role: 'group' }],
    ['a picker opens a dialog', node('picker', { range: 'x' }), { role: 'button', tabindex: '0', 'aria-haspopup': 'dialog' }],
    ['a slider has a name of its own', node('slider'), { role: 'slider', tabindex: '0', 'aria-label': 'Slider' }],
    ['a slider keeps the author\'s name, out of its options', node('slider', { 'aria-labelledby': 'v' }),
      { role: 'slider', tabindex: '0' }],
    ['a progress bar', node('progress', { 'aria-label': 'Upload' }),
      { role: 'progressbar', 'aria-valuemin': '0', 'aria-valuemax': '100', 'aria-label': 'Upload' }],
    ['a swiper is a carousel', node('swiper'),
      { role: 'region', tabindex: '0', 'aria-roledescription': 'carousel', 'aria-label': 'Slides' }]
  ];
  for (const [what, tree, expected] of cases) {
    const [vnode] = view.render([tree], {}, {});
    assert.deepEqual(only(vnode, NAMES), expected, what);
  }
  const [slider] = view.render([node('slider', { 'aria-labelledby': 'v', max: '9' })], {}, {});
  assert.deepEqual([slider.attrs['aria-labelledby'], slider.opts], ['v', { max: '9' }]);
});

test('the radios of a group share a name of their own, nested groups apart', () => {
  const radio = () => node('radio');
  const tree = [node('radio-group', {}, [radio(), node('label', {}, [radio()]),
    node('radio-group', {}, [radio()])]), node('radio-group', {}, [radio()])];
  const [first, second] = view.render(tree, {}, {});
  const a = first.children[0].attrs.name;
  assert.ok(a);
  assert.equal(first.children[1].children[0].attrs.name, a);
  const inner = first.children[2].children[0].attrs.name;
  const other = second.children[0].attrs.name;
  assert.equal(new Set([a, inner, other]).size, 3);
});

test('slider keys move by a step, a tenth of the range, or to an end', () => {
  const cases = [
    ['ArrowRight', 50, 0, 100, 1, 51], ['ArrowUp', 50, 0, 100, 1, 51], ['ArrowLeft', 50, 0, 100, 1, 49],
    ['ArrowDown', 0, 0, 100, 1, 0], ['ArrowRight', 100, 0, 100, 1, 100], ['PageUp', 50, 0, 100, 1, 60],
    ['PageDown', 5, 0, 100, 1, 0], ['Home', 40, 10, 90, 5, 10], ['End', 40, 10, 90, 5, 90],
    ['ArrowRight', 0.5, 0, 1, 0.1, 0.6], ['PageUp', 3, 0, 10, 3, 6], ['a', 50, 0, 100, 1, null]
  ];
  for (const [key, value, min, max, step, expected] of cases) {
    assert.equal(view.sliderKeyValue(key, value, min, max, step), expected, [key, value, min, max, step].join(' '));
  }
});

test('picker keys move the row within its column', () => {
  const cases = [
    ['ArrowDown', 0, 3, 1], ['ArrowDown', 2, 3, 2], ['ArrowUp', 0, 3, 0], ['PageDown', 1, 20, 6],
    ['PageUp', 3, 20, 0], ['Home', 7, 20, 0], ['End', 0, 20, 19], ['ArrowDown', 0, 0, null], ['Enter', 1, 3, null]
  ];
  for (const [key, row, count, expected] of cases) {
    assert.equal(view.pickerKeyRow(key, row, count), expected, [key, row, count].join(' '));
  }
});
