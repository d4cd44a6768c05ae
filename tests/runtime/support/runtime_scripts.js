'use strict';
// Where the tests find the runtime scripts the library serves.
const fs = require('node:fs');
const path = require('node:path');

const folder = path.join(__dirname, '../../../resources/script');

/** The text of a served runtime script, such as "view.js". */
function source(name) {
  return fs.readFileSync(path.join(folder, name), 'utf8');
}

/** A served runtime script loaded as a module: its pure functions. */
function load(name) {
  return require(path.join(folder, name));
}

module.exports = { source, load };
