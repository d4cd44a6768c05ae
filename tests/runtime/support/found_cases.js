'use strict';
// Cases the model-based test (exact_updates.test.js) has found failing, in
// the form it prints: each stays here as a row, so that the fault it showed
// stays fixed.
module.exports = [
];
