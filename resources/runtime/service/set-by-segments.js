// Writes value at the path, creating an array before an index and an
// object before a name where the path has no container yet.
function setBySegments(data, segments, value) {
  let target = data;
  for (let i = 0; i < segments.length - 1; i++) {
    const key = segments[i];
    if (target[key] === null || typeof target[key] !== 'object') {
      target[key] = typeof segments[i + 1] === 'number' ? [] : {};
    }
    target = target[key];
  }
  target[segments[segments.length - 1]] = value;
}
