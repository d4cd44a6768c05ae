'use strict';
// The pure parts of the built-in controls: picker columns and values,
// slider steps, and the allow-list of rich-text.
const test = require('node:test');
const assert = require('node:assert/strict');
const view = require('./runtime_scripts.js').load('script/view.js');

test('controls keep their id as an attribute and their options apart', () => {
  const [slider] = view.render([{ tag: 'slider', attrs: { id: 's', 'show-value': '', max: [{ expr: 'm' }] } }], { m: 9 }, {});
  assert.equal(slider.attrs.id, 's');
  assert.deepEqual(slider.opts, { showValue: '', max: 9 });
});

test('picker columns and chosen rows follow the mode and the value', () => {
  const cases = [
    ['selector', { range: ['a', 'b', 'c'], value: 2 }, [['a', 'b', 'c']], [2]],
    ['selector', { range: ['a', 'b'], value: 9 }, [['a', 'b']], [1]],
    ['selector', { range: [{ n: 'x' }, { n: 'y' }], rangeKey: 'n', value: '1' }, [['x', 'y']], [1]],
    ['selector', { range: 'not a list' }, [[]], [0]],
    ['multiSelector', { range: [['a', 'b'], ['c', 'd', 'e']], value: [1, 2] }, [['a', 'b'], ['c', 'd', 'e']], [1, 2]],
    ['multiSelector', { range: [['a'], ['c', 'd']] }, [['a'], ['c', 'd']], [0, 0]],
    ['time', { value: '07:45' }, null, [7, 45]],
    ['time', { value: 'soon' }, null, [0, 0]],
    ['date', { value: '2001-03-04', start: '2000-01-01', end: '2002-12-31' }, null, [1, 2, 3]],
    ['date', { value: '1990-01-01', start: '2000-01-01', end: '2002-12-31' }, null, [0, 0, 0]]
  ];
  for (const [mode, opts, columns, selected] of cases) {
    const shown = view.pickerColumns(mode, opts);
    if (columns) assert.deepEqual(shown.columns, columns, mode + JSON.stringify(opts));
    assert.deepEqual(shown.selected, selected, mode + JSON.stringify(opts));
  }
  const dates = view.pickerColumns('date', { start: '2000-01-01', end: '2002-12-31', value: '2000-01-01' });
  assert.deepEqual(dates.columns[0], ['2000', '2001', '2002']);
  assert.equal(dates.columns[1].length, 12);
  assert.equal(dates.columns[2].length, 31);
});

test('picker values are indices, lists of them, dates and times', () => {
  const cases = [
    ['selector', {}, [2], 2],
    ['multiSelector', {}, [1, 0], [1, 0]],
    ['time', {}, [9, 5], '09:05'],
    ['date', { start: '2000-01-01' }, [4, 0, 14], '2004-01-15'],
    ['date', { start: '2000-01-01' }, [1, 1, 30], '2001-02-28'], // no 31 February
    ['date', { start: '2000-01-01' }, [4, 1, 30], '2004-02-29']
  ];
  for (const [mode, opts, rows, value] of cases) {
    assert.deepEqual(view.pickerValue(mode, opts, rows), value, mode + ' ' + rows);
  }
});

test('slider positions snap to steps within min and max', () => {
  const cases = [
    [0.5, 0, 100, 1, 50], [0.333, 0, 100, 5, 35], [-1, 0, 100, 1, 0], [2, 0, 100, 1, 100],
    [0.5, 10, 20, 3, 16], [1, 10, 20, 3, 19], [0.5, 0, 1, 0.1, 0.5], [0.5, 5, 5, 1, 5]
  ];
  for (const [ratio, min, max, step, value] of cases) {
    assert.equal(view.sliderValue(ratio, min, max, step), value, [ratio, min, max, step].join(' '));
  }
});

test('rich text keeps allowed tags and attributes and drops the rest', () => {
  const el = (name, attrs, children) => ({ name, attrs: attrs || {}, children: children || [] });
  const t = (text) => ({ type: 'text', text });
  const cases = [
    ['plain markup stays', [el('p', { class: 'a', style: 'color: red' }, [t('x'), el('b', {}, [t('y')])])],
      [el('p', { class: 'a', style: 'color: red' }, [t('x'), el('b', {}, [t('y')])])]],
    ['scripts go with their content', [el('script', {}, [t('alert(1)')]), el('style', {}, [t('*{}')]), t('ok')], [t('ok')]],
    ['event attributes go', [el('div', { onclick: 'x()', OnMouseOver: 'y()', title: 't' })], [el('div', { title: 't' })]],
    ['unknown elements leave their content', [el('blink', {}, [t('in')])], [t('in')]],
    ['links lose href', [el('a', { href: 'javascript:alert(1)' }, [t('l')])], [el('a', {}, [t('l')])]],
    ['script URLs in images go', [el('img', { src: 'javascript:alert(1)', alt: 'a' })], [el('img', { alt: 'a' })]],
    ['disguised script URLs go', [el('img', { src: ' jav\tascript:x' }), el('img', { src: 'JAVASCRIPT:x' })],
      [el('img', {}), el('img', {})]],
    ['html data URLs go', [el('img', { src: 'data:text/html,<script>x</script>' })], [el('img', {})]],
    ['URLs the runtime loads elsewhere but that are no plain raster image go',
      [el('img', { src: 'blob:https://a.test/1' }), el('img', { src: 'data:image/svg+xml;base64,AAAA' }),
        el('img', { src: 'data:image/png,AAAA' }), el('q', { cite: 'data:image/png;base64,AAAA' })],
      [el('img', {}), el('img', {}), el('img', {}), el('q', {})]],
    ['image URLs stay', [el('img', { src: 'https://a.test/i.png' }), el('img', { src: '/images/i.png' }),
      el('img', { src: 'data:image/png;base64,AAAA' })],
    [el('img', { src: 'https://a.test/i.png' }), el('img', { src: '/images/i.png' }), el('img', { src: 'data:image/png;base64,AAAA' })]],
    ['styles that load or run things go', [el('p', { style: 'background: url(https://a.test/x)' }),
      el('p', { style: 'width: expression(alert(1))' }), el('p', { style: 'background: u\\rl(x)' })],
    [el('p'), el('p'), el('p')]],
    ['attributes of other elements do not carry over', [el('p', { src: 'a.png', colspan: '2' }), el('td', { colspan: '2' })],
      [el('p'), el('td', { colspan: '2' })]],
    ['names are not case-sensitive', [el('IMG', { SRC: 'a.png' })], [el('img', { src: 'a.png' })]],
    ['strings and odd entries', ['text', null, 7, { type: 'text', text: 5 }], [t('text'), t('5')]],
    ['prototype names are plain attribute names', [el('p', JSON.parse('{"__proto__": {"x": 1}}'))], [el('p')]]
  ];
  for (const [what, input, expected] of cases) {
    assert.deepEqual(view.sanitizeRichNodes(input), expected, what);
  }
});

test('rich text styles that load an image or cover the page go, however they are written', () => {
  const cases = [
    ['color: red; font-weight: bold', true],
    ['position: relative; top: 2px', true],
    ['position: absolute', true],
    ['background: url(https://a.test/x)', false],
    ['background: u\\rl(x)', false],
    ['background: u\\72 l(x)', false],
    ['background: \\75\\72\\6c(x)', false],
    ['background: url/**/(x)', false],
    ['background-image: image-set("a.png" 1x)', false],
    ['background-image: -webkit-image-set("a.png" 1x, "b.png" 2x)', false],
    ['background-image: IMAGE-SET("a.png" 1x)', false],
    ['background-image: image-s\\65t("a.png" 1x)', false],
    ['background-image: image("a.png")', false],
    ['position: fixed; inset: 0; z-index: 9999', false],
    ['POSITION:FIXED', false],
    ['position:/* over everything */fixed', false],
    ['posit\\69 on: fixed', false],
    ['position: f\\ixed', false],
    ['width: expression(alert(1))', false],
    ['color: red /* unterminated', true]
  ];
  for (const [style, kept] of cases) {
    const [p] = view.sanitizeRichNodes([{ name: 'p', attrs: { style }, children: [] }]);
    assert.equal(p.attrs.style === style, kept, style);
  }
});

test('rich text nesting stops at a depth', () => {
  let nodes = [{ type: 'text', text: 'deep' }];
  for (let i = 0; i < 1000; i++) nodes = [{ name: 'div', attrs: {}, children: nodes }];
  let depth = 0;
  for (let n = view.sanitizeRichNodes(nodes); n.length; n = n[0].children) depth++;
  assert.ok(depth <= 66, 'depth ' + depth);
});
