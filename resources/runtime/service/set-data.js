function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

// Data travels as JSON: functions and undefined members drop out.
function cloneData(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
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

// Appends to out the smallest [segments, value] pairs that turn oldValue
// into newValue: arrays of the same length, and objects whose old members
// come first and in order, are compared member by member; anything else is
// replaced whole.
function diffInto(oldValue, newValue, segments, out) {
  if (deepEqual(oldValue, newValue)) return;
  if (Array.isArray(oldValue) && Array.isArray(newValue) && oldValue.length === newValue.length) {
    for (let i = 0; i < newValue.length; i++) diffInto(oldValue[i], newValue[i], segments.concat(i), out);
    return;
  }
  if (isPlainObject(oldValue) && isPlainObject(newValue) && segments.length > 0) {
    const newKeys = Object.keys(newValue);
    if (keepsMemberOrder(Object.keys(oldValue), newKeys)) {
      for (const k of newKeys) diffInto(oldValue[k], newValue[k], segments.concat(k), out);
      return;
    }
  }
  out.push([segments, newValue]);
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
