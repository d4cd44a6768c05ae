'use strict';
// Finds what the launcher runs on a platform: the qvapkg tool of that
// platform's package, and the esbuild binary of esbuild's package for the
// same platform, which the tool runs to bundle a mini-app's scripts.  Both
// are looked up as the packages this one depends on, never along PATH, and
// each package must be the version this one was made with.
const fs = require('node:fs');
const path = require('node:path');

// Where each platform package keeps the tool, and where esbuild's platform
// packages keep their binary.
const PLATFORMS = {
  'linux x64': {
    tool: { name: '@qvapkg/linux-x64', file: 'bin/qvapkg' },
    esbuild: { name: '@esbuild/linux-x64', file: 'bin/esbuild' },
  },
  'win32 x64': {
    tool: { name: '@qvapkg/win32-x64', file: 'bin/qvapkg.exe' },
    esbuild: { name: '@esbuild/win32-x64', file: 'esbuild.exe' },
  },
};

const own = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));

// The folder of package `name` as Node resolves it from `from`, after
// checking that it is that package at `version`.
function packageFolder(name, from, version) {
  let manifest;
  try {
    manifest = require.resolve(`${name}/package.json`, { paths: [from] });
  } catch {
    throw new Error(
      `the package ${name} is not installed beside qvapkg. npm leaves it out when ` +
        'optional dependencies are omitted (--omit=optional, --no-optional) or the ' +
        'lock file was made on another platform: run "npm install" again without that');
  }
  const found = JSON.parse(fs.readFileSync(manifest, 'utf8'));
  if (found.name !== name || found.version !== version) {
    throw new Error(`${manifest} is ${found.name}@${found.version}, not ${name}@${version}: ` +
                    'reinstall qvapkg');
  }
  return path.dirname(manifest);
}

function regularFile(file) {
  let stat;
  try {
    stat = fs.lstatSync(file);
  } catch (error) {
    throw new Error(`${file} is missing (${error.code}): reinstall qvapkg`);
  }
  if (!stat.isFile()) throw new Error(`${file} is not a regular file: reinstall qvapkg`);
  return file;
}

// { tool, esbuild, esbuildPackage }: the paths of the two programs for
// `platform` and `arch` (process.platform and process.arch), and the folder
// of esbuild's own package, whose JavaScript interface serve --watch uses.  Throws an Error that says what to
// do when the platform has no package or a package is missing.
function locate(platform, arch) {
  const entry = PLATFORMS[`${platform} ${arch}`];
  if (!entry) {
    throw new Error(`qvapkg has no package for ${platform} ${arch} (there are packages for ` +
                    `${Object.keys(PLATFORMS).join(', ')}): build it from source instead`);
  }
  const toolFolder = packageFolder(entry.tool.name, __dirname, own.version);
  const esbuildMain = packageFolder('esbuild', __dirname, own.dependencies.esbuild);
  const esbuildFolder = packageFolder(entry.esbuild.name, esbuildMain, own.dependencies.esbuild);
  return {
    tool: regularFile(path.join(toolFolder, entry.tool.file)),
    esbuild: regularFile(path.join(esbuildFolder, entry.esbuild.file)),
    esbuildPackage: esbuildMain,
  };
}

module.exports = { PLATFORMS, locate };

// `node locate.js PLATFORM ARCH` prints the two paths as JSON, for running
// another platform's tool by hand (the Windows tool under Wine, say).
if (require.main === module) {
  const [platform = process.platform, arch = process.arch] = process.argv.slice(2);
  try {
    process.stdout.write(JSON.stringify(locate(platform, arch)) + '\n');
  } catch (error) {
    process.stderr.write(`qvapkg: ${error.message}\n`);
    process.exit(1);
  }
}
