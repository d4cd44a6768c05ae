'use strict';
// Knowledge that every frame shares is written once in resources/runtime/shared/
// and assembled into each frame's script; these tests check the uses of it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const runtime = require('./runtime_scripts.js');

const repo = path.join(__dirname, '../..');
const partsDir = path.join(repo, 'resources/runtime');
const MESSAGES = runtime.load('script/build.js').MESSAGES;

function partFiles(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    return entry.isDirectory() ? partFiles(full) : entry.name.endsWith('.js') ? [full] : [];
  });
}

test('every frame has the one message table', () => {
  for (const name of ['script/build.js', 'script/service.js', 'script/view.js']) {
    assert.deepEqual(runtime.load(name).MESSAGES, MESSAGES, name);
  }
});

test('no part spells a message name outside the table', () => {
  const names = new Set(Object.values(MESSAGES));
  for (const file of partFiles(partsDir)) {
    if (file === path.join(partsDir, 'shared/messages.js')) continue;
    const text = fs.readFileSync(file, 'utf8');
    for (const name of names) {
      assert.doesNotMatch(text, new RegExp('sdkName\\s*[:=!]=*\\s*[\'"]' + name + '[\'"]'),
        path.relative(repo, file) + ' spells "' + name + '" instead of using MESSAGES');
    }
  }
});

test('docs/runtime.md lists the message names of the table', () => {
  const docs = fs.readFileSync(path.join(repo, 'docs/runtime.md'), 'utf8');
  const section = docs.split(/^## /m).find((s) => s.startsWith('Messages between frames'));
  assert.ok(section, 'docs/runtime.md has a section "Messages between frames"');
  const documented = new Set();
  for (const line of section.split('\n')) {
    // The first cell names one message, or several joined by " / ".
    const cell = /^\| (`[^`|]+`(?: \/ `[^`|]+`)*) \|/.exec(line);
    if (cell) for (const [, name] of cell[1].matchAll(/`([^`]+)`/g)) documented.add(name);
  }
  assert.deepEqual([...documented].sort(), Object.values(MESSAGES).sort());
});

test('the version that getSystemInfo reports is the library\'s runtime version', () => {
  const header = fs.readFileSync(path.join(repo, 'src/pages/page_constants.h'), 'utf8');
  const library = /kRuntimeVersion\s*=\s*"([^"]*)"/.exec(header);
  assert.ok(library, 'src/pages/page_constants.h defines kRuntimeVersion');
  const script = /const RUNTIME_VERSION = '([^']*)';/.exec(runtime.read('script/service.js'));
  assert.ok(script, 'the service script names its RUNTIME_VERSION');
  assert.equal(script[1], library[1]);
});
