// The script bundler of qvapkg serve --watch, run by node with npm's
// esbuild: it keeps one esbuild context of the app's scripts and rebuilds
// it for each request, so that a save costs what it changed.  Modules are
// read straight from the source folder, through a resolver that refuses
// every file outside it (by its real path, after links), in a folder left
// out of the app, or under a name that begins with ".", as the build's own
// walk of the folder leaves those out.
//
// node -e SCRIPT ESBUILD_PACKAGE_FOLDER SOURCE_FOLDER [LEFT_OUT_FOLDER...]
// Requests on standard input, one JSON line each: {"entry": SCRIPT,
// "changed": [PATH...]}, the script that starts the bundle, resolved from
// the source folder, and the files saved since the last request (relative
// to the folder; null when that is not known).  Answers
// on standard output, one JSON line each: {"ok": true, "script", "map",
// "metafile"} or {"ok": false, "errors": [{"file", "line", "column",
// "text"}]}, files relative to the source folder, columns from 1.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');

const [esbuildFolder, sourceFolder, ...leftOut] = process.argv.slice(1);
const esbuild = require(path.resolve(esbuildFolder));
const root = fs.realpathSync(sourceFolder);
const leftOutReal = leftOut.map(function (folder) {
  try {
    return fs.realpathSync(folder);
  } catch (error) {
    return path.resolve(folder);
  }
});
const RESOLVING = { byQvapkg: true };
// The imports found inside the folder in the last builds: an edit of a
// file's text changes nothing of where an import leads, so a save of files
// the bundle read already keeps them (see keepsResolution).
const resolved = new Map();
let lastInputs = new Set();

/**
 * Whether the imports still lead where they led: every saved file was read
 * by the last build and is no file that steers resolution (a package's
 * package.json, a tsconfig.json), and none came or went.
 * @param {Array<string>|null} changed
 * @returns {boolean}
 */
function keepsResolution(changed) {
  if (!Array.isArray(changed)) return false;
  return changed.every(function (file) {
    const name = path.basename(String(file));
    return lastInputs.has(String(file)) && name !== 'package.json' && !/^[jt]sconfig.*\.json$/.test(name) &&
      fs.existsSync(path.join(root, String(file)));
  });
}

/**
 * Whether a real path lies below a folder.
 * @param {string} file
 * @param {string} folder
 * @returns {boolean}
 */
function isBelow(file, folder) {
  const relative = path.relative(folder, file);
  return relative !== '' && !relative.startsWith('..') && !path.isAbsolute(relative);
}

/**
 * Why the build may not read a file, or null when it may.
 * @param {string} file the path the resolver found
 * @returns {string|null}
 */
function refusal(file) {
  let real;
  try {
    real = fs.realpathSync(file);
  } catch (error) {
    return null; // esbuild reports a file it cannot read itself
  }
  if (!isBelow(real, root)) return real + ', which is outside the source folder';
  if (leftOutReal.some(function (folder) { return real === folder || isBelow(real, folder); })) {
    return real + ', which is in a folder left out of the app';
  }
  if (path.relative(root, real).split(path.sep).some(function (part) { return part.startsWith('.'); })) {
    return real + ', whose name begins with "." and so is no part of the app';
  }
  return null;
}

const insideTheFolder = {
  name: 'qvapkg-inside-the-source-folder',
  setup: function (build) {
    build.onResolve({ filter: /.*/ }, async function (args) {
      if (args.pluginData === RESOLVING) return undefined;
      const key = JSON.stringify([args.kind, args.importer, args.resolveDir, args.namespace, args.path]);
      if (resolved.has(key)) return undefined;
      const result = await resolveInside(build, args);
      if (!result && resolved.size < 100000) resolved.set(key, true);
      return result || undefined;
    });
  }
};

// Why the file an import leads to may not be read, as an answer of
// onResolve; null when it may, and esbuild then resolves the import itself,
// which keeps what belongs with the file (the tsconfig.json that applies
// to it: a path that a plugin gives comes without).
async function resolveInside(build, args) {
  const found = await build.resolve(args.path, {
    kind: args.kind, importer: args.importer, resolveDir: args.resolveDir,
    namespace: args.namespace, pluginData: RESOLVING
  });
  if (found.errors.length > 0) return { errors: found.errors, warnings: found.warnings };
  if (found.external || found.namespace !== 'file' || !found.path) return null;
  const why = refusal(found.path);
  if (why) {
    return {
      errors: [{
        text: 'the import of "' + args.path + '" reads ' + why +
          ': keep the file in the source folder (a package in its node_modules)'
      }]
    };
  }
  return null;
}

/**
 * A problem as the tool reports it.
 * @param {object} message one of esbuild's messages
 * @returns {{file: string, line: number, column: number, text: string}}
 */
function problem(message) {
  const where = message.location;
  let file = where && where.file ? where.file : '';
  if (path.isAbsolute(file)) file = isBelow(file, root) ? path.relative(root, file) : '';
  file = file.split(path.sep).join('/');
  if (file === '<stdin>') file = '';
  return {
    file: file, line: file && where ? where.line : 0, column: file && where ? where.column + 1 : 0,
    text: message.text
  };
}

let context = null;
let contextEntry = null;

async function contextFor(entry) {
  if (context && contextEntry === entry) return context;
  if (context) await context.dispose();
  context = null;
  context = await esbuild.context({
    stdin: { contents: entry, resolveDir: root, sourcefile: 'service-entry.js', loader: 'js' },
    absWorkingDir: root,
    bundle: true,
    format: 'iife',
    platform: 'browser',
    sourcemap: 'linked',
    sourcesContent: true,
    charset: 'utf8',
    logLevel: 'silent',
    write: false,
    metafile: true,
    outfile: path.join(root, 'app-service.js'),
    resolveExtensions: ['.ts', '.tsx', '.mts', '.cts', '.js', '.jsx', '.mjs', '.cjs', '.json'],
    // Bare names that no package of node_modules holds resolve from the
    // source root, as the runtime's own require did ("utils/todos").
    nodePaths: [root],
    plugins: [insideTheFolder]
  });
  contextEntry = entry;
  return context;
}

async function answer(request) {
  if (!keepsResolution(request.changed)) resolved.clear();
  try {
    const result = await (await contextFor(String(request.entry))).rebuild();
    lastInputs = new Set(Object.keys(result.metafile.inputs));
    const script = result.outputFiles.find(function (f) { return f.path.endsWith('.js'); });
    const map = result.outputFiles.find(function (f) { return f.path.endsWith('.js.map'); });
    return { ok: true, script: script.text, map: map.text, metafile: JSON.stringify(result.metafile) };
  } catch (error) {
    const errors = error && Array.isArray(error.errors) ? error.errors.map(problem) : [];
    if (errors.length === 0) errors.push({ file: '', line: 0, column: 0, text: String(error && error.message || error) });
    return { ok: false, errors: errors };
  }
}

// One request at a time, answered in order.
let queue = Promise.resolve();
readline.createInterface({ input: process.stdin }).on('line', function (line) {
  queue = queue.then(async function () {
    let request;
    try {
      request = JSON.parse(line);
    } catch (error) {
      request = null;
    }
    const reply = request && typeof request.entry === 'string'
      ? await answer(request)
      : { ok: false, errors: [{ file: '', line: 0, column: 0, text: 'a request is {"entry": SCRIPT}' }] };
    process.stdout.write(JSON.stringify(reply) + '\n');
  });
}).on('close', function () {
  queue.then(function () { return context && context.dispose(); }).then(function () { process.exit(0); });
});
