'use strict';
// Builds model-test cases into one mini-app with the real `qvapkg build`, and
// reads back what the frames load. Each case is a page of its own with its
// own components; one more page, pages/cover/cover, covers the others.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { pageQvml, qvmlOf } = require('./random_case.js');

/** The qvapkg command: QVAPKG_COMMAND, else the debug build's. */
function qvapkgCommand() {
  const named = process.env.QVAPKG_COMMAND;
  if (named) return named;
  const built = path.join(__dirname, '../../../build/debug/tools/qvapkg');
  return fs.existsSync(built) ? built : null;
}

// Every card logs its lifetimes; its summary comes from an observer.
const COMPONENT_JS = `
const log = (what, card) => globalThis.__modelLog.push([what, card.__modelId]);
Component({
  properties: { label: String, count: Number, item: Object, items: Array },
  data: { summary: '' },
  observers: { 'item.name, count': function (name, count) { this.setData({ summary: name + '/' + count }); } },
  lifetimes: {
    created() { this.__modelId = ++globalThis.__modelIds; },
    attached() { log('attached', this); },
    detached() { log('detached', this); }
  },
  pageLifetimes: { show() { log('show', this); }, hide() { log('hide', this); } }
});
`;

// A case page takes its first data from the test.
const PAGE_JS = `
Page({
  data: {},
  onShow() { globalThis.__modelLog.push(['page show']); },
  onHide() { globalThis.__modelLog.push(['page hide']); },
  onLoad() {
    globalThis.__modelPages.push(this);
    this.setData(JSON.parse(JSON.stringify(globalThis.__modelData)));
  }
});
`;

// Or, for a twin of the first render, with its first data as the literal of
// its Page(), which the compiler hands the view.
function literalPageJs(data) {
  return PAGE_JS
    .replace('data: {},', 'data: ' + JSON.stringify(data) + ',')
    .replace('this.setData(JSON.parse(JSON.stringify(globalThis.__modelData)));', '');
}

function pageName(index) { return 'pages/c' + index + '/c' + index; }

function writeSource(folder, cases, literalData) {
  const files = {
    'app.json': JSON.stringify({ pages: ['pages/cover/cover'].concat(cases.map((_, i) => pageName(i))) }),
    'app.js': 'App({});\n',
    'pages/cover/cover.qvml': '<view>cover</view>\n',
    'pages/cover/cover.js': 'Page({});\n'
  };
  cases.forEach((theCase, i) => {
    const page = pageName(i);
    const using = {};
    for (const component of theCase.components) {
      const folderName = 'components/c' + i + '-' + component.name;
      using[component.name] = '/' + folderName + '/card';
      files[folderName + '/card.json'] = JSON.stringify({ component: true });
      files[folderName + '/card.qvml'] = component.qvml + '\n';
      files[folderName + '/card.js'] = COMPONENT_JS;
    }
    files[page + '.qvml'] = theCase.qvml;
    files[page + '.js'] = literalData ? literalPageJs(theCase.data) : PAGE_JS;
    files[page + '.json'] = JSON.stringify({ usingComponents: using });
  });
  writeFiles(folder, files);
}

function writeFiles(folder, files) {
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), text);
  }
}

/**
 * The initial data that a page's HTML file hands its view (the JSON text of
 * its setInitialData call), or null.
 */
function readInitialData(html) {
  const call = /__qvView__\.setInitialData\(("(?:[^"\\]|\\.)*")\);/.exec(html);
  return call ? JSON.parse(call[1]) : null;
}

/** Calls the page frame's script against a recorder of what it defines. */
function readPageFrame(script) {
  const app = { templates: {}, namedTemplates: {}, components: {}, appStyle: '' };
  const recorder = {
    defineTemplates: (t) => Object.assign(app.templates, t),
    defineNamedTemplates: (t) => Object.assign(app.namedTemplates, t),
    defineComponents: (c) => Object.assign(app.components, c),
    setAppStyle: (css) => { app.appStyle = css; }
  };
  new Function('__qvView__', script)(recorder);
  return app;
}

/**
 * The written form of a case: page and component qvml with the data and
 * the steps, as the table of found cases keeps it.
 */
function writtenCase(theCase) {
  return {
    seed: theCase.seed,
    qvml: pageQvml(theCase),
    components: theCase.components.map((c) => ({ name: c.name, qvml: qvmlOf(c.tree) })),
    data: theCase.data,
    steps: theCase.steps
  };
}

/**
 * Builds written cases; returns the app's frames' inputs, or throws with
 * the compiler's message. literalData: each page's first data is the
 * literal of its Page() rather than what its onLoad sets.
 */
function buildApp(cases, literalData = false) {
  return buildFolder((source) => writeSource(source, cases, literalData));
}

/** The same for an app given as its files, by name. */
function buildFiles(files) {
  return buildFolder((source) => writeFiles(source, files));
}

function buildFolder(write) {
  const command = qvapkgCommand();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qvapkg-model-'));
  try {
    const source = path.join(work, 'src');
    write(source);
    const file = path.join(work, 'app.qvapkg');
    execFileSync(command, ['build', source, '-o', file], { stdio: 'pipe' });
    const out = path.join(work, 'out');
    execFileSync(command, ['extract', file, out], { stdio: 'pipe' });
    const read = (name) => fs.readFileSync(path.join(out, name), 'utf8');
    const app = readPageFrame(read('page-frame.js') + '\n' + read('app-qvss.js'));
    app.appService = read('app-service.js');
    app.config = JSON.parse(read('app-config.json'));
    app.initialData = {};
    for (const page of app.config.pages || []) {
      const data = readInitialData(read(page + '.html'));
      if (data !== null) app.initialData[page] = data;
    }
    return app;
  } catch (error) {
    throw new Error('qvapkg build failed: ' + (error.stderr ? error.stderr.toString() : error.message));
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

module.exports = { qvapkgCommand, buildApp, buildFiles, writtenCase, pageName };
