// Data paths: "list[2].done" -> ["list", 2, "done"].

function parsePath(key) {
  const segments = [];
  const text = String(key);
  let i = 0;
  let name = '';
  const fail = function (why) {
    throw new Error('setData: bad path "' + text + '": ' + why);
  };
  while (i < text.length) {
    const c = text[i];
    if (c === '.') {
      if (name === '' && (segments.length === 0 || text[i - 1] !== ']')) fail('empty name before "." at ' + i);
      if (name !== '') segments.push(name);
      name = '';
      i++;
      if (i === text.length) fail('nothing after "."');
    } else if (c === '[') {
      if (name !== '') segments.push(name);
      name = '';
      const close = text.indexOf(']', i);
      if (close < 0) fail('"[" at ' + i + ' is not closed');
      const inner = text.slice(i + 1, close).trim();
      if (/^\d+$/.test(inner)) {
        segments.push(Number(inner));
      } else if (/^(['"]).*\1$/.test(inner)) {
        segments.push(inner.slice(1, -1));
      } else {
        fail('"[' + inner + ']" is neither an index nor a quoted name');
      }
      i = close + 1;
      if (i < text.length && text[i] !== '.' && text[i] !== '[') fail('unexpected "' + text[i] + '" at ' + i);
    } else if (c === '\\' && i + 1 < text.length) {
      name += text[i + 1];
      i += 2;
    } else {
      name += c;
      i++;
    }
  }
  if (name !== '') segments.push(name);
  if (segments.length === 0) fail('empty path');
  if (segments.some(function (s) { return s === '__proto__' || s === 'constructor' || s === 'prototype'; })) {
    fail('reserved name');
  }
  return segments;
}

function getBySegments(data, segments) {
  let value = data;
  for (const s of segments) {
    if (value === null || typeof value !== 'object') return undefined;
    value = value[s];
  }
  return value;
}
