// Which of the app's scripts import which: the build appends the list to
// /app-service.js as __qvImports__({file: [files it imports]}), the app's
// own files only, so that serve --watch can tell the pages that use a saved
// module from those that do not.

/**
 * The import list of a build as it is trusted: an object of file names,
 * each with an array of file names; anything else is left out.
 * @param {*} given
 * @returns {Map<string, Array<string>>}
 */
function readImports(given) {
  const imports = new Map();
  if (!given || typeof given !== 'object' || Array.isArray(given)) return imports;
  for (const file of Object.keys(given)) {
    const list = given[file];
    if (!Array.isArray(list)) continue;
    imports.set(file, list.filter(function (name) { return typeof name === 'string'; }));
  }
  return imports;
}

/**
 * The files that import one of changed, directly or through others, and
 * changed themselves: each import followed once, so the work is the size
 * of the lists.
 * @param {Array<Map<string, Array<string>>>} graphs the lists to follow
 *   (the build before an edit and the one after, since an edit may add or
 *   remove an import)
 * @param {Array<string>} changed
 * @returns {Set<string>}
 */
function importersOf(graphs, changed) {
  const importedBy = new Map();
  for (const graph of graphs) {
    graph.forEach(function (list, file) {
      for (const name of list) {
        if (!importedBy.has(name)) importedBy.set(name, []);
        importedBy.get(name).push(file);
      }
    });
  }
  const found = new Set(changed);
  const waiting = changed.slice();
  while (waiting.length > 0) {
    for (const file of importedBy.get(waiting.pop()) || []) {
      if (found.has(file)) continue;
      found.add(file);
      waiting.push(file);
    }
  }
  return found;
}
