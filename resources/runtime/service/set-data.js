function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

// Data travels as JSON: functions and undefined members drop out.
function cloneData(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

function deepEqual(a, b) {
  if (a === b) return true;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    return a.every(function (v, i) { return deepEqual(v, b[i]); });
  }
  if (isPlainObject(a) && isPlainObject(b)) {
    const ka = Object.keys(a);
    if (ka.length !== Object.keys(b).length) return false;
    return ka.every(function (k) { return Object.prototype.hasOwnProperty.call(b, k) && deepEqual(a[k], b[k]); });
  }
  return false;
}

// Appends to out the smallest [segments, value] pairs that turn oldValue
// into newValue: objects with the same members and arrays of the same length
// are compared member by member, anything else is replaced whole.
function diffInto(oldValue, newValue, segments, out) {
  if (deepEqual(oldValue, newValue)) return;
  if (Array.isArray(oldValue) && Array.isArray(newValue) && oldValue.length === newValue.length) {
    for (let i = 0; i < newValue.length; i++) diffInto(oldValue[i], newValue[i], segments.concat(i), out);
    return;
  }
  if (isPlainObject(oldValue) && isPlainObject(newValue)) {
    const oldKeys = Object.keys(oldValue);
    const sameMembers = oldKeys.every(function (k) { return Object.prototype.hasOwnProperty.call(newValue, k); });
    if (sameMembers && segments.length > 0) {
      for (const k of Object.keys(newValue)) diffInto(oldValue[k], newValue[k], segments.concat(k), out);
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
