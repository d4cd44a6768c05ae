#!/usr/bin/env node
'use strict';
// Runs the qvapkg tool of this platform's package with the command line it
// was given, and with esbuild's binary as its script bundler and esbuild's
// package as serve --watch's (unless QVAPKG_ESBUILD and QVAPKG_ESBUILD_API
// name others); exits as the tool exits.
const { spawn } = require('node:child_process');
const { locate } = require('../lib/locate.js');

let programs;
try {
  programs = locate(process.platform, process.arch);
} catch (error) {
  process.stderr.write(`qvapkg: ${error.message}\n`);
  process.exit(1);
}

const env = { ...process.env };
if (!env.QVAPKG_ESBUILD) env.QVAPKG_ESBUILD = programs.esbuild;
if (!env.QVAPKG_ESBUILD_API) env.QVAPKG_ESBUILD_API = programs.esbuildPackage;
const child = spawn(programs.tool, process.argv.slice(2), { stdio: 'inherit', env });

// The launcher waits for the tool to stop, whatever stops it.  On Windows
// the console hands Ctrl-C to the tool itself.  Elsewhere a stop signal sent
// to the launcher alone (a supervisor's SIGTERM) is passed on; the tool
// takes a second one from the terminal as the same request to stop.
const forwarded = process.platform === 'win32' ? [] : ['SIGINT', 'SIGTERM', 'SIGHUP'];
for (const signal of forwarded) process.on(signal, () => child.kill(signal));
if (process.platform === 'win32') process.on('SIGINT', () => {});

child.on('error', (error) => {
  process.stderr.write(`qvapkg: cannot run ${programs.tool}: ${error.message}\n`);
  process.exit(1);
});
child.on('exit', (code, signal) => {
  if (signal) {
    for (const name of forwarded) process.removeAllListeners(name);
    process.kill(process.pid, signal);
    return;
  }
  process.exit(code);
});
