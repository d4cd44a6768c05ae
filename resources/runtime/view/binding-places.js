// Where a binding of a template was written, for the messages of a binding
// that fails. The compiler marks each top-level node of a template, and each
// node spliced in from another file, with the "file" it was written in;
// elements carry their "line" and "column", and each {{ }} part its own.
// A tree holds no parent links, so the place is found by a walk from the
// templates that render() was given, and only when a binding fails.

const placeRoots = []; // the trees render() was given, newest last
const MAX_PLACE_ROOTS = 16;

/**
 * Keeps a tree that render() was given, to find the places of its bindings.
 * @param {*} tree a template's nodes, or an object of named templates
 */
function notePlaceRoot(tree) {
  if (!tree || placeRoots[placeRoots.length - 1] === tree) return;
  const at = placeRoots.indexOf(tree);
  if (at >= 0) placeRoots.splice(at, 1);
  placeRoots.push(tree);
  if (placeRoots.length > MAX_PLACE_ROOTS) placeRoots.shift();
}

/**
 * The place of a binding: "pages/a/a.qvml:12:9", "line 12, column 9" when
 * the package names no file (one built before files were named), or "" when
 * the binding is in none of the trees render() was given.
 * @param {object} site the node, {{ }} part or data entry of the binding
 * @returns {string}
 */
function bindingPlace(site) {
  for (let r = placeRoots.length - 1; r >= 0; r--) {
    const found = findPlace(placeRoots[r], site);
    if (found) {
      const where = found.line ? found.line + ':' + found.column : '';
      if (found.file) return found.file + (where ? ':' + where : '');
      return found.line ? 'line ' + found.line + ', column ' + found.column : '';
    }
  }
  return '';
}

// A walk with a stack of its own: trees nest deeper than is safe to recurse.
function findPlace(root, site) {
  const stack = [{ value: root, file: '', line: 0, column: 0 }];
  while (stack.length) {
    const entry = stack.pop();
    const value = entry.value;
    let file = entry.file, line = entry.line, column = entry.column;
    if (!Array.isArray(value)) {
      if (typeof value.file === 'string') file = value.file;
      if (typeof value.line === 'number') {
        line = value.line;
        column = typeof value.column === 'number' ? value.column : 0;
      }
    }
    if (value === site) return { file: file, line: line, column: column };
    for (const key of Object.keys(value)) {
      const child = value[key];
      if (child && typeof child === 'object') stack.push({ value: child, file: file, line: line, column: column });
    }
  }
  return null;
}
