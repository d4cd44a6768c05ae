// A new build's page and component scripts taken by the open pages in
// place: only the scripts that changed run again, from the new bundle that
// the server compiled (/app-service.js), and their pages and instances take
// the new methods and lifetimes while keeping their data.  Only serve
// --watch asks for it, through the shell; the message names the changed
// scripts, which are looked up among the app's own, never run as code.

/**
 * The members of a definition's data whose initial value the edit changed
 * (or added), each a copy of the new value: what the author changed is all
 * that a running page takes of its new data.
 * @param {object} before the old definition's data
 * @param {object} after the new definition's data
 * @returns {object} member name -> new value
 */
function changedInitialData(before, after) {
  const changes = {};
  for (const name of Object.keys(after || {})) {
    const old = before ? before[name] : undefined;
    if (JSON.stringify(old) !== JSON.stringify(after[name])) changes[name] = cloneData(after[name]);
  }
  return changes;
}

/**
 * Gives target the new members of a definition in place of the old ones,
 * except where the running code has put something else since.
 * @param {object} target a page object or component instance
 * @param {object} before the old definition's members
 * @param {object} after the new definition's members
 */
function replaceMembers(target, before, after) {
  for (const name of Object.keys(before)) {
    if (name !== 'data' && !Object.prototype.hasOwnProperty.call(after, name) && target[name] === before[name]) {
      delete target[name];
    }
  }
  for (const name of Object.keys(after)) {
    if (name === 'data') continue;
    if (!Object.prototype.hasOwnProperty.call(before, name) || target[name] === before[name]) target[name] = after[name];
  }
}

/**
 * Whether the edit changed one of the lifetimes that have run already:
 * the new definition cannot then be taken as if it had always been there.
 * @param {object} before the old definition's lifetimes
 * @param {object} after the new one's
 * @param {Array<string>} ran their names
 * @returns {boolean}
 */
function changedWhatRan(before, after, ran) {
  return ran.some(function (name) {
    return String(before && before[name]) !== String(after && after[name]);
  });
}

// The lifetimes an open page has been through.
const PAGE_LIFETIMES_RUN = ['onLoad', 'onShow', 'onReady'];

/**
 * An open page takes its script's new definition: new methods and
 * lifetimes, and the data members whose initial value changed.
 * @param {object} page the page object
 * @param {object} before the old Page() definition
 * @param {object} after the new one
 */
function swapDefinition(page, before, after) {
  replaceMembers(page, before, after);
  const changes = changedInitialData(before.data, after.data);
  if (Object.keys(changes).length > 0) page.setData(changes);
}

/**
 * The handler of the shell's hotSwap message.  A saved page or component
 * script is taken in place where it can be; where it cannot (a lifetime
 * that ran, other properties), and for every page or component that
 * imports a saved module, the answer names the views to reload, each with
 * its query and data.  A saved app script, or a module the app script
 * imports, cannot be taken without the app starting again: the answer is
 * then no, with the data of every open page.
 * @param {object} root the service frame's window
 * @param {{pages: object, components: object, requireModule: function, send: function}} deps
 * @returns {function(object)} takes {build, scripts: [module names]}
 */
function createHotSwap(root, deps) {
  const pages = deps.pages;
  const components = deps.components;
  let imports = null; // the build's import lists, once it has said them

  root.__qvImports__ = function (given) { imports = readImports(given); };

  // A change that the pages cannot take makes the app start again: the
  // answer then carries each page's data, for the pages to take back.
  function answer(ok, reload) {
    const message = { sdkName: MESSAGES.hotSwapResult, ok: ok, reload: ok ? reload : [] };
    if (!ok) message.kept = pages.kept();
    deps.send(message);
  }

  // The new bundle's definitions and import lists, caught while it runs;
  // everything else it would start is left alone.
  function catchBuild() {
    const caught = { factories: new Map(), required: [], imports: null };
    const saved = {};
    const names = ['__qvDefine__', '__qvRequire__', '__qvLoadPage__', '__qvLoadComponent__', '__qvImports__'];
    for (const name of names) saved[name] = root[name];
    root.__qvDefine__ = function (name, factory) {
      if (typeof name === 'string' && typeof factory === 'function') caught.factories.set(name, factory);
    };
    root.__qvRequire__ = function (name) { caught.required.push(String(name)); };
    root.__qvLoadPage__ = function () {};
    root.__qvLoadComponent__ = function () {};
    root.__qvImports__ = function (given) { caught.imports = readImports(given); };
    return {
      caught: caught,
      restore: function () { for (const name of names) root[name] = saved[name]; }
    };
  }

  function runner(moduleName, factory) {
    return function () {
      const module = { exports: {} };
      factory.call(module.exports, function (id) {
        return deps.requireModule(resolveModule(id, moduleName));
      }, module, module.exports);
    };
  }

  // What the new build means for the open pages: null when the app must
  // start again, else {ok, reload: [view ids]}.
  function take(scripts, caught) {
    const saved = scripts.filter(function (name) {
      return pages.routeOfModule(name) === null && components.pathOfModule(name) === null;
    });
    // Without import lists, a saved module may be the app's.
    if (saved.length > 0 && (imports === null || caught.imports === null)) return null;
    const users = saved.length > 0 ? importersOf([imports, caught.imports], saved) : new Set();
    if (caught.required.some(function (name) { return scripts.indexOf(name) >= 0 || users.has(name); })) return null;
    const reload = [];
    let ok = true;
    caught.factories.forEach(function (factory, name) {
      const direct = scripts.indexOf(name) >= 0;
      if (!direct && !users.has(name)) return;
      const route = pages.routeOfModule(name);
      const path = route === null ? components.pathOfModule(name) : null;
      if (route === null && path === null) return;
      const run = runner(name, factory);
      const views = route !== null ? pages.redefine(route, run, !direct) : components.redefine(path, run, !direct);
      if (views === null) ok = false;
      else for (const id of views) if (reload.indexOf(id) < 0) reload.push(id);
    });
    for (const name of scripts) {
      if ((pages.routeOfModule(name) !== null || components.pathOfModule(name) !== null) && !caught.factories.has(name)) ok = false;
    }
    if (caught.imports !== null) imports = caught.imports;
    return { ok: ok, reload: reload };
  }

  return function onHotSwap(message) {
    const build = message.build;
    const scripts = Array.isArray(message.scripts) ? message.scripts : [];
    if (!Number.isSafeInteger(build) || build < 0 || !scripts.every(function (n) { return typeof n === 'string'; })) {
      answer(false);
      return;
    }
    if (scripts.length === 0) {
      answer(true, []);
      return;
    }
    const doc = root.document;
    const catching = catchBuild();
    const script = doc.createElement('script');
    script.src = '/app-service.js?build=' + build;
    script.onerror = function () {
      catching.restore();
      script.remove();
      answer(false);
    };
    script.onload = function () {
      catching.restore();
      script.remove();
      const taken = take(scripts, catching.caught);
      if (taken === null) answer(false);
      else answer(taken.ok, taken.reload);
    };
    doc.head.appendChild(script);
  };
}
