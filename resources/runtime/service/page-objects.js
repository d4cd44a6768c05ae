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

  function createPage(viewId, route, query) {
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
    page.setData = function (changes, callback) {
      if (!isPlainObject(changes)) throw new Error('setData takes an object of path keys and values');
      const patch = computeSetData(page.data, snapshot, changes);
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
    snapshot = cloneData(page.data);
    const whole = Object.keys(snapshot).map(function (k) { return [[k], snapshot[k]]; });
    send({ sdkName: MESSAGES.setData, viewId: viewId, patch: whole, reset: true });
    call(page, 'onShow');
  }

  return {
    app: function () { return appObject; },
    get: function (viewId) { return pages.get(viewId); },
    has: function (viewId) { return pages.has(viewId); },
    create: createPage,
    remove: function (viewId) {
      pages.delete(viewId);
      if (currentViewId === viewId) currentViewId = null;
    },
    setStack: function (viewIds) { stackIds = viewIds; },
    routeOfModule: function (moduleName) {
      return Object.prototype.hasOwnProperty.call(routeOfModule, moduleName) ? routeOfModule[moduleName] : null;
    },
    // Runs a new build of a page's script (run) and gives its open pages
    // the new definition; false, the old one kept, when it defined none or
    // changed a lifetime that an open page has run already.
    redefine: function (route, run) {
      const before = pageDefinitions[route];
      const after = definitionOfNewScript(pageDefinitions, 'page', route, run, function (r) { loadingPage = r; });
      let open = false;
      pages.forEach(function (page) { open = open || page.route === route; });
      if (!after || (open && changedWhatRan(before, after, PAGE_LIFETIMES_RUN))) return false;
      pageDefinitions[route] = after;
      pages.forEach(function (page) {
        if (page.route === route) swapDefinition(page, before || {}, after);
      });
      return true;
    },
    // The page on screen, whose view the qv API's page calls go to.
    currentViewId: function () { return currentViewId; },
    show: function (viewId) { currentViewId = viewId; }
  };
}
