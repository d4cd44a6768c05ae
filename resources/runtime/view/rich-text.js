// rich-text: nodes given as an HTML string or as a node array
// ([{name, attrs, children}, {type: 'text', text}]) are rebuilt element by
// element from an allow-list of tags and attributes. Nothing is parsed
// into the live page: no script, no event attribute, no javascript: URL.

const RICH_TAGS = new Set(['a', 'abbr', 'b', 'big', 'blockquote', 'br', 'caption', 'center', 'code', 'col',
  'colgroup', 'dd', 'del', 'div', 'dl', 'dt', 'em', 'fieldset', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr', 'i',
  'img', 'ins', 'label', 'legend', 'li', 'mark', 'ol', 'p', 'pre', 'q', 's', 'small', 'span', 'strong', 'sub',
  'sup', 'table', 'tbody', 'td', 'tfoot', 'th', 'thead', 'tr', 'u', 'ul']);
// Dropped with everything inside them.
const RICH_DROPPED = new Set(['script', 'style', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet',
  'template', 'noscript', 'svg', 'math', 'link', 'meta', 'base', 'form', 'input', 'button', 'textarea',
  'select', 'option', 'video', 'audio', 'source', 'track', 'canvas', 'title', 'head']);
const RICH_ATTRS = {
  '*': ['class', 'style', 'title', 'dir', 'lang'],
  img: ['src', 'alt', 'width', 'height'],
  td: ['colspan', 'rowspan', 'align', 'valign', 'width'],
  th: ['colspan', 'rowspan', 'align', 'valign', 'width'],
  col: ['span', 'width'],
  colgroup: ['span', 'width'],
  ol: ['start', 'type', 'reversed'],
  ul: ['type'],
  table: ['border', 'cellpadding', 'cellspacing', 'width'],
  q: ['cite'],
  blockquote: ['cite']
};
const RICH_MAX_DEPTH = 64;

// An image address that can only fetch an image: a URL the runtime may
// load at all, and of those no blob: URL, whose content nobody here has
// seen, and inline data of a raster image type only.
function isSafeImageUrl(url) {
  if (!isSafeUrl(url)) return false;
  const text = String(url).replace(/[\u0000-\u0020\u007f-\u009f]/g, '').toLowerCase();
  return !/^(blob|data):/.test(text) || /^data:image\/(png|gif|jpeg|jpg|webp|bmp);/.test(text);
}

// A style may neither load anything (url(), image-set() and the other
// image functions, @import), nor run anything (expression(), bindings),
// nor cover the page (position: fixed, which places a box over everything
// whatever the rich text's own place). It is judged as the browser reads
// it: comments gone, escapes decoded.
function isSafeStyle(css) {
  return !/\b(?:url|src|image|image-set|expression)\s*\(|javascript:|@import|behavior\s*:|-moz-binding|position\s*:\s*fixed/i
    .test(cssAsRead(css));
}

function cssAsRead(css) {
  return String(css)
    .replace(/\/\*[^]*?(?:\*\/|$)/g, '')
    .replace(/\\([0-9a-fA-F]{1,6})[ \t\n\r\f]?|\\([^\n])/g, function (_, hex, char) {
      if (!hex) return char;
      const code = parseInt(hex, 16);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '\ufffd';
    });
}

function sanitizeRichNodes(nodes, depth) {
  const level = depth || 0;
  const out = [];
  if (!Array.isArray(nodes) || level > RICH_MAX_DEPTH) return out;
  for (const node of nodes) {
    if (node == null) continue;
    if (typeof node === 'string') {
      out.push({ type: 'text', text: node });
      continue;
    }
    if (typeof node !== 'object') continue;
    if (node.type === 'text') {
      out.push({ type: 'text', text: String(node.text == null ? '' : node.text) });
      continue;
    }
    const name = String(node.name || '').toLowerCase();
    if (RICH_DROPPED.has(name)) continue;
    const children = sanitizeRichNodes(node.children, level + 1);
    if (!RICH_TAGS.has(name)) {
      // An unknown element leaves its content behind.
      for (const child of children) out.push(child);
      continue;
    }
    const attrs = {};
    const allowed = RICH_ATTRS['*'].concat(RICH_ATTRS[name] || []);
    const given = node.attrs && typeof node.attrs === 'object' ? node.attrs : {};
    for (const key of Object.keys(given)) {
      const attr = key.toLowerCase();
      if (allowed.indexOf(attr) < 0) continue;
      const value = String(given[key] == null ? '' : given[key]);
      if ((attr === 'src' || attr === 'cite') && !isSafeImageUrl(value)) continue;
      if (attr === 'cite' && /^[a-z][a-z0-9+.-]*:/i.test(value.trim()) && !/^https?:/i.test(value.trim())) continue;
      if (attr === 'style' && !isSafeStyle(value)) continue;
      attrs[attr] = value;
    }
    out.push({ name: name, attrs: attrs, children: children });
  }
  return out;
}

// An HTML string as a node array, through the browser's inert parser (its
// document runs no script and loads nothing).
function htmlToRichNodes(html, doc) {
  const Parser = doc.defaultView && doc.defaultView.DOMParser;
  if (!Parser) return [{ type: 'text', text: String(html) }];
  const parsed = new Parser().parseFromString('<!DOCTYPE html><body>' + String(html), 'text/html');
  const walk = function (node, depth) {
    const out = [];
    if (depth > RICH_MAX_DEPTH) return out;
    node.childNodes.forEach(function (child) {
      if (child.nodeType === 3) {
        out.push({ type: 'text', text: child.nodeValue });
      } else if (child.nodeType === 1) {
        const attrs = {};
        for (const a of Array.from(child.attributes)) attrs[a.name] = a.value;
        out.push({ name: child.localName, attrs: attrs, children: walk(child, depth + 1) });
      }
    });
    return out;
  };
  return walk(parsed.body, 0);
}

function buildRichNodes(parent, nodes, doc) {
  for (const node of nodes) {
    if (node.type === 'text') {
      parent.appendChild(doc.createTextNode(node.text));
      continue;
    }
    const el = doc.createElement(node.name);
    for (const name of Object.keys(node.attrs)) el.setAttribute(name, node.attrs[name]);
    buildRichNodes(el, node.children, doc);
    parent.appendChild(el);
  }
}

function updateRichText(el, vnode, old, doc) {
  const nodes = (vnode.opts || {}).nodes;
  const before = old ? (old.opts || {}).nodes : undefined;
  if (old && JSON.stringify(before) === JSON.stringify(nodes)) return;
  while (el.firstChild) el.removeChild(el.firstChild);
  if (nodes == null || nodes === '') return;
  const list = typeof nodes === 'string' ? htmlToRichNodes(nodes, doc) : nodes;
  buildRichNodes(el, sanitizeRichNodes(Array.isArray(list) ? list : [list]), doc);
}
