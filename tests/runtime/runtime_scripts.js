'use strict';
// The runtime scripts as the library serves them: assembled from
// resources/runtime/ by the build's own step (cmake/AssembleRuntime.cmake),
// once per test process, into a temporary folder that goes at exit.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const repo = path.join(__dirname, '../..');
let dir = null;

function assembled() {
  if (dir) return dir;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qvapkg-runtime-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  execFileSync(process.env.QVAPKG_CMAKE || 'cmake',
    ['-DOUTPUT_DIR=' + dir, '-P', path.join(repo, 'cmake/AssembleRuntime.cmake')], { stdio: 'inherit' });
  return dir;
}

// The path of a served script, "script/view.js" for /script/view.js.
function scriptPath(name) { return path.join(assembled(), name); }

module.exports = {
  scriptPath,
  read: (name) => fs.readFileSync(scriptPath(name), 'utf8'),
  load: (name) => require(scriptPath(name))
};
