'use strict';
// The runtime scripts load no modules, so a few pieces of code stand in more
// than one of them. Each such piece is marked as a copy; these tests fail as
// soon as the copies drift apart, or a copy or its marks go missing.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const repo = path.join(__dirname, '../..');
const scriptDir = path.join(repo, 'resources/script');
const read = (file) => fs.readFileSync(path.join(scriptDir, file), 'utf8');

// copy name -> the scripts that must hold it
const COPIES = {
  'message names': ['build.js', 'service.js', 'view.js'],
  'safe URL': ['build.js', 'view.js'],
  'frame channel': ['bridge.js', 'ViewBridge.js'],
  'set by segments': ['service.js', 'view.js']
};

function copiesIn(text) {
  const found = {};
  const pattern = /^[ \t]*\/\/ copy "([^"]+)" begins[^\n]*\n([^]*?)^[ \t]*\/\/ copy "\1" ends$/gm;
  for (const [, name, body] of text.matchAll(pattern)) {
    (found[name] = found[name] || []).push(body);
  }
  return found;
}

test('every marked copy stands, the same, in each script that must hold it', () => {
  const byFile = {};
  for (const file of fs.readdirSync(scriptDir).filter((f) => f.endsWith('.js'))) {
    byFile[file] = copiesIn(read(file));
  }
  for (const [file, copies] of Object.entries(byFile)) {
    for (const name of Object.keys(copies)) {
      assert.ok(COPIES[name] && COPIES[name].includes(file), file + ' holds a copy "' + name + '" that no one compares');
      assert.equal(copies[name].length, 1, file + ' holds "' + name + '" more than once');
    }
  }
  for (const [name, files] of Object.entries(COPIES)) {
    const [first, ...others] = files;
    assert.ok(byFile[first][name], first + ' lacks the copy "' + name + '"');
    for (const file of others) {
      assert.ok(byFile[file][name], file + ' lacks the copy "' + name + '"');
      assert.equal(byFile[file][name][0], byFile[first][name][0], '"' + name + '" differs between ' + first + ' and ' + file);
    }
  }
});

test('the version that getSystemInfo reports is the library\'s runtime version', () => {
  const headers = [];
  (function walk(dir) {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.name.endsWith('.h')) headers.push(full);
    }
  })(path.join(repo, 'src'));
  const library = headers.map((h) => /kRuntimeVersion\s*=\s*"([^"]*)"/.exec(fs.readFileSync(h, 'utf8')))
    .filter(Boolean).map((m) => m[1]);
  assert.equal(library.length, 1, 'exactly one header of src/ defines kRuntimeVersion');
  const script = /const RUNTIME_VERSION = '([^']*)';/.exec(read('service.js'));
  assert.ok(script, 'service.js names its RUNTIME_VERSION');
  assert.equal(script[1], library[0]);
});

test('the message names are the table\'s, and docs/runtime.md lists the same', () => {
  const MESSAGES = require(path.join(scriptDir, 'build.js')).MESSAGES;
  const names = new Set(Object.values(MESSAGES));
  // No script spells a message name outside the table.
  for (const file of COPIES['message names']) {
    const text = read(file).replace(copiesIn(read(file))['message names'][0], '');
    for (const name of names) {
      assert.doesNotMatch(text, new RegExp('sdkName\\s*[:=!]=*\\s*[\'"]' + name + '[\'"]'),
        file + ' spells "' + name + '" instead of using MESSAGES');
    }
  }
  const docs = fs.readFileSync(path.join(repo, 'docs/runtime.md'), 'utf8');
  const section = docs.split(/^## /m).find((s) => s.startsWith('Messages between frames'));
  assert.ok(section, 'docs/runtime.md has a section "Messages between frames"');
  const documented = new Set();
  for (const line of section.split('\n')) {
    // The first cell names one message, or several joined by " / ".
    const cell = /^\| (`[^`|]+`(?: \/ `[^`|]+`)*) \|/.exec(line);
    if (cell) for (const [, name] of cell[1].matchAll(/`([^`]+)`/g)) documented.add(name);
  }
  assert.deepEqual([...documented].sort(), [...names].sort());
});
