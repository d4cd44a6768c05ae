'use strict';
// One browser tab of a mini-app without a browser: the real service runtime
// in a context of its own, each view page's real runtime over a jsdom
// document, and the shell's real page stack and message routes between them.
// Every message is copied as postMessage copies it and waits in the queue of
// the frame it goes to; a seeded choice decides which frame runs next, so the
// frames interleave as they may in a browser, and the same seed replays the
// same order. A view takes a seeded run of its waiting messages as one batch.
const vm = require('node:vm');
const { JSDOM } = require('jsdom');
const scripts = require('../runtime_scripts.js');

const shellScripts = scripts.load('script/build.js');
const dom = new JSDOM('<!DOCTYPE html><html><body></body></html>');

/**
 * The pieces of a built app that the frames load.
 * @typedef {{appService: string, templates: object, namedTemplates: object,
 *   components: object, appStyle: string, config: object}} BuiltApp
 */

/**
 * @param {BuiltApp} app
 * @param {{next: function(): number}} random picks the next frame to run
 * @param {object} globals set in the service's context before the app runs
 * @param {{initialData?: boolean, onViewLoaded?: function(object, object): void}} [options]
 *   initialData: each view gets the initial data its page's HTML file
 *   hands it, as in a browser; onViewLoaded(entry, view) is called once a
 *   view has loaded, before it has taken any message.
 */
function createTab(app, random, globals, options = {}) {
  const queues = new Map(); // frame name -> messages waiting
  const errors = [];
  const post = (to, message) => {
    if (!queues.has(to)) queues.set(to, []);
    queues.get(to).push(structuredClone(message));
  };

  // The service frame.
  let toService = null;
  const context = vm.createContext(Object.assign({
    console: { error: (...a) => errors.push('service: ' + a.join(' ')), log: () => {}, warn: () => {} },
    setTimeout, clearTimeout, Promise, URL, JSON,
    localStorage: { length: 0, key: () => null, getItem: () => null, setItem() {}, removeItem() {} },
    location: { href: 'http://127.0.0.1/appservice' },
    navigator: { language: 'en' },
    __qvConfig: app.config,
    __qvBridge__: { send: (m) => post('shell', { from: 'service', message: m }), onMessage: (h) => { toService = h; } }
  }, globals));
  context.window = context;
  vm.runInContext(scripts.read('script/service.js'), context);
  vm.runInContext(app.appService, context);

  // View frames: viewId -> {root, deliver}.
  const views = new Map();
  function loadView(entry) {
    const doc = dom.window.document.implementation.createHTMLDocument('');
    doc.body.appendChild(doc.createElement('div'));
    const listeners = {};
    let deliver = null;
    const root = {
      document: doc, innerWidth: 375, innerHeight: 600, devicePixelRatio: 2, scrollX: 0, scrollY: 0,
      addEventListener: (type, fn) => { (listeners[type] = listeners[type] || []).push(fn); },
      requestAnimationFrame: (fn) => setTimeout(fn, 0),
      scrollTo() {},
      parent: { __qvConfig__: app.config },
      __path__: '/' + entry.path,
      ViewBridge: {
        send: (m) => post('shell', { from: entry.id, message: m }),
        onMessage: (h) => { deliver = h; }
      }
    };
    const errorsBefore = console.error;
    console.error = (...a) => errors.push('view ' + entry.path + ': ' + a.join(' '));
    try {
      new Function('window', 'module', scripts.read('script/view.js'))(root, undefined);
      root.__qvView__.defineTemplates({ [entry.path]: app.templates[entry.path] });
      if (app.namedTemplates[entry.path]) root.__qvView__.defineNamedTemplates({ [entry.path]: app.namedTemplates[entry.path] });
      root.__qvView__.defineComponents(app.components);
      root.__qvView__.setAppStyle(app.appStyle);
      const initialData = app.initialData && app.initialData[entry.path];
      if (options.initialData && typeof initialData === 'string') root.__qvView__.setInitialData(initialData);
      doc.dispatchEvent(new dom.window.Event('DOMContentLoaded'));
    } finally {
      console.error = errorsBefore;
    }
    views.set(entry.id, { root, deliver: (m, more) => deliver && deliver(m, more), listeners });
    if (options.onViewLoaded) options.onViewLoaded(entry, views.get(entry.id));
  }

  // The shell: its frames, page stack and routes.
  const ready = new Set();
  const channels = new Set(['service']); // frames the shell has opened
  const held = new Map(); // frame -> messages held until it is ready
  const frames = {
    toService: (m) => (ready.has('service') ? post('service', m) : hold('service', m)),
    serviceReady: (first) => release('service', first),
    toView: (id, m) => { if (channels.has(id)) (ready.has(id) ? post(id, m) : hold(id, m)); },
    viewReady: (id) => release(id)
  };
  function hold(frame, m) {
    if (!held.has(frame)) held.set(frame, []);
    held.get(frame).push(m);
  }
  function release(frame, first) {
    if (ready.has(frame)) return;
    ready.add(frame);
    if (first) post(frame, first);
    (held.get(frame) || []).forEach((m) => post(frame, m));
    held.delete(frame);
  }
  const pages = (app.config.pages || []);
  const stack = shellScripts.createPageStack({ isPage: (p) => pages.includes(p), isTab: () => false, maxDepth: 5 });
  const entryById = (id) => stack.entries().find((e) => e.id === id) || null;

  /** The shell's navigation: which frames open and close, who hears it. */
  function navigate(openType, url, delta) {
    const top = stack.top();
    const target = openType === 'navigateBack' ? null : shellScripts.resolvePageUrl(url, top && top.path);
    const change = stack.apply(openType, target, delta);
    frames.toService({ sdkName: 'pageStack', viewIds: stack.stack().map((e) => e.id) });
    for (const entry of change.closed) {
      frames.toService({ sdkName: 'pageUnload', viewId: entry.id });
      channels.delete(entry.id);
      views.delete(entry.id);
      queues.delete(entry.id);
      held.delete(entry.id);
    }
    if (change.opened) {
      channels.add(change.opened.id);
      post('load', change.opened);
      frames.toService({ sdkName: 'pageCreate', viewId: change.opened.id, path: change.opened.path, query: change.opened.query, openType });
    }
    const current = change.current;
    const previousStaysOpen = change.previous && change.closed.indexOf(change.previous) < 0;
    if (previousStaysOpen && change.previous !== current) frames.toService({ sdkName: 'pageHide', viewId: change.previous.id });
    if (current !== change.previous && current !== change.opened) frames.toService({ sdkName: 'pageShow', viewId: current.id });
  }

  const routes = shellScripts.createMessageRoutes({
    frames, apis: { navigateTo: (a) => navigate('navigateTo', a.url), navigateBack: (a) => navigate('navigateBack', '', a.delta) },
    entryById, navigate,
    launchMessage: () => ({ sdkName: 'appLaunch', path: pages[0], query: {}, systemInfo: {} }),
    runSafely: (fn) => { try { fn(); } catch (error) { errors.push('shell: ' + error.message); } }
  });

  function runOne(frame, message) {
    if (frame === 'shell') {
      if (message.from === 'service') routes.fromService(message.message);
      else if (entryById(message.from) && views.has(message.from)) routes.fromView(entryById(message.from), message.message);
    } else if (frame === 'load') {
      if (entryById(message.id)) loadView(message);
    } else if (frame === 'service') {
      toService(message);
    } else if (views.has(frame)) {
      views.get(frame).deliver(message, false);
    }
  }

  // A view takes a seeded number of its waiting messages at once, as one
  // batch of its direct channel (shared/direct-channel.js) arrives.
  function runBatch(frame) {
    const queue = queues.get(frame);
    const count = 1 + Math.floor(random.next() * queue.length);
    const batch = queue.splice(0, count);
    batch.forEach((message, i) => views.get(frame).deliver(message, i < batch.length - 1));
  }

  /** Runs frames, one message at a time in a seeded order, until all wait. */
  async function settle() {
    for (let turns = 0; turns < 100000; turns++) {
      const waiting = Array.from(queues.keys()).filter((k) => queues.get(k).length > 0);
      if (waiting.length === 0) {
        // Timers and promise callbacks of the frames may post more.
        await new Promise((resolve) => setTimeout(resolve, 0));
        if (Array.from(queues.values()).every((q) => q.length === 0)) return;
        continue;
      }
      const frame = waiting[Math.floor(random.next() * waiting.length)];
      if (views.has(frame)) runBatch(frame);
      else runOne(frame, queues.get(frame).shift());
      await null;
    }
    throw new Error('the frames kept sending messages');
  }

  post('shell', { from: 'service', message: { sdkName: shellScripts.MESSAGES.serviceComplete } });
  return {
    context, errors, navigate, settle,
    /** The page element of the view on top of the stack. */
    topView: () => views.get(stack.top().id),
    stack: () => stack.stack()
  };
}

module.exports = { createTab };
