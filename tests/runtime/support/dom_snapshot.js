'use strict';
// What a person sees of a view, as text: element names, attributes, the
// values of fields, text, order, and each component's shadow content.

/** @param {Node} node */
function snapshot(node, indent) {
  indent = indent || '';
  if (node.nodeType === 3) return node.nodeValue === '' ? '' : indent + JSON.stringify(node.nodeValue) + '\n';
  if (node.nodeType !== 1) return '';
  const attrs = Array.from(node.attributes).map((a) => a.name + '=' + JSON.stringify(a.value)).sort();
  if (node.tagName === 'INPUT' || node.tagName === 'TEXTAREA') attrs.push('.value=' + JSON.stringify(node.value));
  let out = indent + '<' + node.tagName.toLowerCase() + (attrs.length ? ' ' + attrs.join(' ') : '') + '>\n';
  if (node.tagName === 'STYLE') return out; // the same rules on both sides
  if (node.shadowRoot) {
    out += indent + '  #shadow\n';
    for (const child of node.shadowRoot.childNodes) out += snapshot(child, indent + '    ');
  }
  for (const child of node.childNodes) out += snapshot(child, indent + '  ');
  return out;
}

/** The lines where two snapshots first part, for a failure message. */
function firstDifference(expected, actual) {
  const a = expected.split('\n');
  const b = actual.split('\n');
  let i = 0;
  while (i < a.length && a[i] === b[i]) i++;
  const around = (lines) => lines.slice(Math.max(0, i - 3), i + 3).join('\n');
  return 'fresh render, near line ' + (i + 1) + ':\n' + around(a) + '\n\nlive page:\n' + around(b);
}

module.exports = { snapshot, firstDifference };
