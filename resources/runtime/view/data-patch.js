// Data patches: the service sends a list of changes, each either
// [segments, value], the value to write at the path (segments being member
// names and array indices), or [segments, items, start, removed], a splice
// of the array at the path: `removed` members from `start` on give way to
// `items`.

/**
 * The data with the patch applied. No object or array of the old data is
 * changed: each container on a patched path is copied (once per patch), so
 * what a render took from the old data stays as it was, and a part of the
 * data that is the same object as before holds the same values.
 * @param {object} data
 * @param {Array<Array>} patch
 * @returns {object}
 */
function applyPatch(data, patch) {
  const copies = new Set(); // the containers this patch has made
  let result = data;
  for (const change of patch) {
    const segments = change[0];
    if (!Array.isArray(segments) || isUnsafeSegments(segments)) continue;
    result = change.length >= 4
      ? withSpliceAt(result, segments, 0, change, copies)
      : withValueAt(result, segments, 0, change[1], copies);
  }
  return result;
}

// The container, with the value at segments[from...], as a copy unless this
// patch made it; where the path has no container yet, an array before an
// index and an object before a name.
function withValueAt(container, segments, from, value, copies) {
  const key = segments[from];
  const copy = ownCopy(container, typeof key === 'number', copies);
  copy[key] = from === segments.length - 1 ? value : withValueAt(copy[key], segments, from + 1, value, copies);
  return copy;
}

function withSpliceAt(container, segments, from, change, copies) {
  if (from === segments.length) {
    const list = Array.isArray(container) ? container : [];
    const items = Array.isArray(change[1]) ? change[1] : [];
    const start = clampIndex(change[2], list.length);
    const end = start + clampIndex(change[3], list.length - start);
    const spliced = list.slice(0, start).concat(items, list.slice(end));
    copies.add(spliced);
    return spliced;
  }
  const key = segments[from];
  const copy = ownCopy(container, typeof key === 'number', copies);
  copy[key] = withSpliceAt(copy[key], segments, from + 1, change, copies);
  return copy;
}

function clampIndex(value, limit) {
  const n = Math.floor(Number(value));
  return n > 0 ? Math.min(n, limit) : 0;
}

function ownCopy(container, forIndex, copies) {
  if (copies.has(container)) return container;
  const copy = shallowCopy(container, forIndex);
  copies.add(copy);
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

// The names of the data's members that a patch changes, as the own
// members of an object (for readsNoneOf).
function changedNames(patch) {
  const names = Object.create(null);
  for (const change of patch) {
    if (Array.isArray(change[0]) && change[0].length > 0) names[change[0][0]] = true;
  }
  return names;
}

function isUnsafeSegments(segments) {
  return segments.length === 0 || segments.some(function (s) {
    return s === '__proto__' || s === 'constructor' || s === 'prototype';
  });
}
