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
 * The handler of the shell's hotSwap message.
 * @param {object} root the service frame's window
 * @param {{pages: object, components: object, requireModule: function, send: function}} deps
 * @returns {function(object)} takes {build, scripts: [module names]}
 */
function createHotSwap(root, deps) {
  const pages = deps.pages;
  const components = deps.components;

  function answer(ok) { deps.send({ sdkName: MESSAGES.hotSwapResult, ok: ok }); }

  // Each changed script as the page or component it defines; null when one
  // defines neither, which cannot be taken in place.
  function ownersOf(scripts) {
    const owners = [];
    for (const name of scripts) {
      if (typeof name !== 'string') return null;
      const route = pages.routeOfModule(name);
      const path = route === null ? components.pathOfModule(name) : null;
      if (route === null && path === null) return null;
      owners.push({ module: name, route: route, path: path });
    }
    return owners;
  }

  // The new bundle's definitions of the changed modules, caught while it
  // runs; everything else it would start is left alone.
  function catchDefinitions(wanted) {
    const caught = {};
    const saved = {};
    const names = ['__qvDefine__', '__qvRequire__', '__qvLoadPage__', '__qvLoadComponent__'];
    for (const name of names) saved[name] = root[name];
    root.__qvDefine__ = function (name, factory) {
      if (wanted.indexOf(name) >= 0) caught[name] = factory;
    };
    root.__qvRequire__ = function () {};
    root.__qvLoadPage__ = function () {};
    root.__qvLoadComponent__ = function () {};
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

  return function onHotSwap(message) {
    const build = message.build;
    const scripts = Array.isArray(message.scripts) ? message.scripts : [];
    const owners = ownersOf(scripts);
    if (!Number.isSafeInteger(build) || build < 0 || owners === null) {
      answer(false);
      return;
    }
    if (owners.length === 0) {
      answer(true);
      return;
    }
    const doc = root.document;
    const catching = catchDefinitions(owners.map(function (o) { return o.module; }));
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
      let ok = true;
      for (const owner of owners) {
        const factory = catching.caught[owner.module];
        if (!factory) {
          ok = false;
          continue;
        }
        const run = runner(owner.module, factory);
        ok = (owner.route !== null ? pages.redefine(owner.route, run) : components.redefine(owner.path, run)) && ok;
      }
      answer(ok);
    };
    doc.head.appendChild(script);
  };
}
