// App and Page, and the page objects of the open pages, by view id. Page()
// names the definition of the page whose script is loading; the shell's
// pageCreate makes a page object of it.

// pageCreate has not arrived yet is left out.
function currentPages(stackIds, pages) {
  const out = [];
  for (const id of stackIds) if (pages.has(id)) out.push(pages.get(id));
  return out;
}

// Calls target[name](arg) when it is a function; a throw is reported, not
// passed on, so that one failing handler does not stop the service.
function call(target, name, arg) {
  if (target && typeof target[name] === 'function') {
    try {
      return target[name](arg);
    } catch (error) {
      console.error('[qv service] ' + name + ' failed:', error);
    }
  }
  return undefined;
}

// deps: send, requireModule, maxDataSize (the bound of one setData).
function createPageObjects(root, deps) {
  const send = deps.send;
  const maxDataSize = deps.maxDataSize;
  const pageDefinitions = {};
  const pages = new Map(); // viewId -> page object, in opening order
  let stackIds = []; // the shell's page stack, bottom first
  const routeOfModule = {}; // a page script's module name -> its page
  let loadingPage = null;
  let appObject = null;
  let currentViewId = null;

  root.__qvLoadPage__ = function (route, moduleName) {
    routeOfModule[moduleName] = route;
    loadDefining(deps.requireModule, 'page', route, moduleName, function (r) { loadingPage = r; });
  };
  root.App = function (definition) {
    appObject = Object.assign({}, definition || {});
  };
  root.getApp = function () { return appObject; };
  root.Page = function (definition) {
    if (!loadingPage) throw new Error('Page() must be called by a page\'s own script');
    pageDefinitions[loadingPage] = definition || {};
  };
  root.getCurrentPages = function () { return currentPages(stackIds, pages); };

  // restore: {data, initial}, the data of the page that this one opens
  // again and the initial data of the definition it was made from.
  function createPage(viewId, route, query, restore) {
    const definition = pageDefinitions[route];
    if (!definition) console.error('[qv service] page ' + route + ' has no Page() definition');
    const page = {};
    for (const name of Object.keys(definition || {})) {
      if (name !== 'data') page[name] = definition[name];
    }
    const data = cloneData((definition && definition.data) || {}) || {};
    let snapshot = cloneData(data);
    page.data = data;
    page.route = route;
    page.options = query || {};
    // Changes made while onLoad runs go out with the page's first data.
    let loading = true;
    const setWhileLoading = new Set();
    page.setData = function (changes, callback) {
      if (!isPlainObject(changes)) throw new Error('setData takes an object of path keys and values');
      const patch = computeSetData(page.data, snapshot, changes);
      if (loading) for (const key of Object.keys(changes)) setWhileLoading.add(parsePath(key)[0]);
      if (patch.length > 0 && !loading) {
        const size = JSON.stringify(patch).length;
        if (size > maxDataSize) {
          throw new Error('setData: ' + size + ' bytes exceed AppserviceMaxDataSize (' + maxDataSize + ')');
        }
        send({ sdkName: MESSAGES.setData, viewId: viewId, patch: patch, reset: false });
      }
      if (typeof callback === 'function') Promise.resolve().then(callback);
    };
    pages.set(viewId, page);
    currentViewId = viewId;
    call(page, 'onLoad', page.options);
    loading = false;
    if (restore) {
      const fresh = changedInitialData(restore.initial, (definition && definition.data) || {});
      restoreData(page, snapshot, setWhileLoading, restore.data, fresh);
    }
    snapshot = cloneData(page.data);
    const whole = Object.keys(snapshot).map(function (k) { return [[k], snapshot[k]]; });
    send({ sdkName: MESSAGES.setData, viewId: viewId, patch: whole, reset: true });
    call(page, 'onShow');
  }

  // A reloaded page's data comes back after its new onLoad, except what
  // the new code decides: the members that onLoad set (by setData or in
  // place) and those whose initial value the edit changed.
  function restoreData(page, initial, setWhileLoading, data, fresh) {
    for (const name of Object.keys(data)) {
      if (setWhileLoading.has(name) || Object.prototype.hasOwnProperty.call(fresh, name)) continue;
      if (!deepEqual(page.data[name], initial[name])) continue;
      page.data[name] = data[name];
    }
  }

  // The open pages of a route.
  function viewIdsOf(route) {
    const ids = [];
    pages.forEach(function (page, viewId) { if (page.route === route) ids.push(viewId); });
    return ids;
  }

  // Pages whose new script they could not take in place, by view id: the
  // definition they were made from, until the shell reloads them.
  const waitingReload = new Map();

  return {
    app: function () { return appObject; },
    get: function (viewId) { return pages.get(viewId); },
    has: function (viewId) { return pages.has(viewId); },
    // restore: what kept() gave for the page before the app started again,
    // as the shell passes it on; anything else opens the page anew.
    create: function (viewId, route, query, restore) {
      const valid = restore && isPlainObject(restore.data) && isPlainObject(restore.initial);
      createPage(viewId, route, query, valid ? { data: cloneData(restore.data), initial: cloneData(restore.initial) } : undefined);
    },
    // Each open page's data and the initial data it was made from, by view
    // id: what the pages take back when the app has to start again.
    kept: function () {
      const kept = {};
      pages.forEach(function (page, viewId) {
        const definition = waitingReload.get(viewId) || pageDefinitions[page.route] || {};
        kept[viewId] = { data: cloneData(page.data), initial: cloneData(definition.data || {}) };
      });
      return kept;
    },
    remove: function (viewId) {
      pages.delete(viewId);
      waitingReload.delete(viewId);
      if (currentViewId === viewId) currentViewId = null;
    },
    setStack: function (viewIds) { stackIds = viewIds; },
    routeOfModule: function (moduleName) {
      return Object.prototype.hasOwnProperty.call(routeOfModule, moduleName) ? routeOfModule[moduleName] : null;
    },
    // Runs a new build of a page's script (run) and takes its definition:
    // the open pages get its methods in place, or, when the edit changed a
    // lifetime that they have run already or mustReload, are named to be
    // reloaded.  Null, the old definition kept, when it defined none.
    redefine: function (route, run, mustReload) {
      const before = pageDefinitions[route];
      const after = definitionOfNewScript(pageDefinitions, 'page', route, run, function (r) { loadingPage = r; });
      if (!after) return null;
      pageDefinitions[route] = after;
      const open = viewIdsOf(route);
      if (mustReload || changedWhatRan(before, after, PAGE_LIFETIMES_RUN)) {
        for (const viewId of open) if (!waitingReload.has(viewId)) waitingReload.set(viewId, before || {});
        return open;
      }
      for (const viewId of open) {
        if (!waitingReload.has(viewId)) swapDefinition(pages.get(viewId), before || {}, after);
      }
      return [];
    },
    // Opens a page again with its route's definition as it is now, its
    // query and its data; false when no such page is open.  unloaded ends
    // the page's components, after its onUnload; the view's channel stays,
    // as the new view's already.
    reload: function (viewId, unloaded) {
      const page = pages.get(viewId);
      if (!page) return false;
      const before = waitingReload.get(viewId) || pageDefinitions[page.route] || {};
      waitingReload.delete(viewId);
      const shown = currentViewId;
      const data = cloneData(page.data);
      call(page, 'onUnload');
      unloaded();
      pages.delete(viewId);
      createPage(viewId, page.route, page.options, { data: data, initial: before.data });
      if (shown !== viewId) currentViewId = shown;
      return true;
    },
    // The page on screen, whose view the qv API's page calls go to.
    currentViewId: function () { return currentViewId; },
    show: function (viewId) { currentViewId = viewId; }
  };
}
