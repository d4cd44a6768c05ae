// Data patches: the service sends [segments, value] pairs, segments being
// member names and array indices.

function applyPatch(data, patch) {
  for (const [segments, value] of patch) {
    if (isUnsafeSegments(segments)) continue;
    setBySegments(data, segments, value);
  }
  return data;
}

function isUnsafeSegments(segments) {
  return segments.length === 0 || segments.some(function (s) {
    return s === '__proto__' || s === 'constructor' || s === 'prototype';
  });
}
