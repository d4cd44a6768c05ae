function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

// Data travels as JSON: functions and undefined members drop out, numbers
// that JSON cannot write become null. The copy shares the strings of the
// value (they cannot change), so the snapshot of a page's data costs its
// objects and arrays only. Whatever a plain copy cannot tell (a Date, a
// boxed value, a cycle, a BigInt) goes the JSON way, which converts it or
// throws as JSON does.
function cloneData(value) {
  return value === undefined ? undefined : copyAsJson(value, 0);
}

const MAX_PLAIN_COPY_DEPTH = 512;

function copyAsJson(value, depth) {
  switch (typeof value) {
    case 'string': case 'boolean': return value;
    case 'number': return isFinite(value) ? value + 0 : null; // -0 + 0 is 0, as JSON writes it
    case 'object': break;
    case 'bigint': return JSON.parse(JSON.stringify(value));
    default: return undefined;
  }
  if (value === null) return null;
  if (depth > MAX_PLAIN_COPY_DEPTH || typeof value.toJSON === 'function' || !isPlainContainer(value)) {
    return JSON.parse(JSON.stringify(value));
  }
  if (Array.isArray(value)) {
    const copy = new Array(value.length);
    for (let i = 0; i < value.length; i++) {
      const member = copyAsJson(value[i], depth + 1);
      copy[i] = member === undefined ? null : member;
    }
    return copy;
  }
  const copy = {};
  for (const name of Object.keys(value)) {
    const member = copyAsJson(value[name], depth + 1);
    if (member === undefined) continue;
    // Defined, not assigned: a member named "__proto__" stays a member.
    if (name === '__proto__') Object.defineProperty(copy, name, { value: member, writable: true, enumerable: true, configurable: true });
    else copy[name] = member;
  }
  return copy;
}

function isPlainContainer(value) {
  const prototype = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === Array.prototype || prototype === null;
}

// Equal as the view shows them: objects' members in the same order too, since
// a qv:for over an object follows the order of its members.
function deepEqual(a, b) {
  if (a === b) return true;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    return a.every(function (v, i) { return deepEqual(v, b[i]); });
  }
  if (isPlainObject(a) && isPlainObject(b)) {
    const ka = Object.keys(a);
    const kb = Object.keys(b);
    if (ka.length !== kb.length) return false;
    return ka.every(function (k, i) { return kb[i] === k && deepEqual(a[k], b[k]); });
  }
  return false;
}

// Whether writing newKeys' members into an object of oldKeys, in place,
// gives newKeys' order: the old members first, in their order, then the
// new ones.
function keepsMemberOrder(oldKeys, newKeys) {
  return oldKeys.length <= newKeys.length && oldKeys.every(function (k, i) { return newKeys[i] === k; });
}

// Appends to out the smallest changes that turn oldValue into newValue
// (the forms of view/data-patch.js): arrays of the same length and objects
// whose old members come first and in order are compared member by member
// (a new order goes whole: a qv:for over the object follows it), an array that lost
// or gained members keeps its common ends and splices the rest, anything
// else is replaced whole. A container whose every member changed is sent
// whole too, which is smaller than a change per member.
function diffInto(oldValue, newValue, segments, out) {
  if (deepEqual(oldValue, newValue)) return;
  if (Array.isArray(oldValue) && Array.isArray(newValue)) {
    if (oldValue.length === newValue.length) {
      diffMembers(oldValue, newValue, newValue.map(function (_, i) { return i; }), segments, out);
    } else {
      diffSplice(oldValue, newValue, segments, out);
    }
    return;
  }
  if (isPlainObject(oldValue) && isPlainObject(newValue) && segments.length > 0) {
    const newKeys = Object.keys(newValue);
    if (keepsMemberOrder(Object.keys(oldValue), newKeys)) {
      diffMembers(oldValue, newValue, newKeys, segments, out);
      return;
    }
  }
  out.push([segments, newValue]);
}

function diffMembers(oldValue, newValue, keys, segments, out) {
  const changes = [];
  let whole = 0;
  for (const k of keys) {
    const before = changes.length;
    diffInto(oldValue[k], newValue[k], segments.concat(k), changes);
    if (changes.length === before + 1 && changes[before].length === 2 && changes[before][0].length === segments.length + 1) whole++;
  }
  if (keys.length > 1 && whole === keys.length) {
    out.push([segments, newValue]);
    return;
  }
  for (const change of changes) out.push(change);
}

// An array that lost or gained members: the members it kept at its ends
// stay, the ones between are spliced.
function diffSplice(oldValue, newValue, segments, out) {
  const shorter = Math.min(oldValue.length, newValue.length);
  let head = 0;
  while (head < shorter && deepEqual(oldValue[head], newValue[head])) head++;
  let tail = 0;
  while (tail < shorter - head &&
    deepEqual(oldValue[oldValue.length - 1 - tail], newValue[newValue.length - 1 - tail])) tail++;
  if (head + tail === 0 || segments.length === 0) {
    out.push([segments, newValue]);
    return;
  }
  out.push([segments, newValue.slice(head, newValue.length - tail), head, oldValue.length - head - tail]);
}

// Applies a setData change set to the page's live data and to the snapshot
// of what its view holds, and returns the patch for the view. The snapshot
// is separate so that an app that mutated its data in place and then calls
// setData still sends the change.
function computeSetData(data, snapshot, changes) {
  const patch = [];
  for (const key of Object.keys(changes)) {
    const segments = parsePath(key);
    const value = cloneData(changes[key]);
    setBySegments(data, segments, changes[key]);
    diffInto(getBySegments(snapshot, segments), value, segments, patch);
    setBySegments(snapshot, segments, value);
  }
  return patch;
}
