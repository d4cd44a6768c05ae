// Data patches: the service sends [segments, value] pairs, segments being
// member names and array indices.

/**
 * The data with the patch applied. No object or array of the old data is
 * changed: each container on a patched path is copied, so what a render
 * took from the old data (a component's properties, rich-text nodes) stays
 * as it was, to be compared with what the next render takes.
 * @param {object} data
 * @param {Array<[Array<string|number>, *]>} patch
 * @returns {object}
 */
function applyPatch(data, patch) {
  let result = data;
  for (const [segments, value] of patch) {
    if (isUnsafeSegments(segments)) continue;
    result = withValueAt(result, segments, 0, value);
  }
  return result;
}

// A copy of container with the value at segments[from...]; where the path
// has no container yet, an array before an index and an object before a name.
function withValueAt(container, segments, from, value) {
  const key = segments[from];
  const copy = shallowCopy(container, typeof key === 'number');
  copy[key] = from === segments.length - 1 ? value : withValueAt(copy[key], segments, from + 1, value);
  return copy;
}

function shallowCopy(container, forIndex) {
  if (Array.isArray(container)) return container.slice();
  if (container === null || typeof container !== 'object') return forIndex ? [] : {};
  // Defined, not assigned: a member named "__proto__" stays a member.
  const copy = {};
  for (const name of Object.keys(container)) {
    Object.defineProperty(copy, name, { value: container[name], writable: true, enumerable: true, configurable: true });
  }
  return copy;
}

function isUnsafeSegments(segments) {
  return segments.length === 0 || segments.some(function (s) {
    return s === '__proto__' || s === 'constructor' || s === 'prototype';
  });
}
