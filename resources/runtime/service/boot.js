// Service-side runtime, loaded by the service page before the app's
// /app-service.js: the module system of the app's scripts, App and Page with
// their life cycles, setData with path keys and diffing, and the qv API.
//
// The pure parts (paths, diffing, storage limits, domain checks) are exported
// for node as well.

// ---------------------------------------------------------------------------
// The service in the browser.

function boot() {
  const config = root.__qvConfig || {};
  const bridge = root.__qvBridge__;
  const send = bridge.send;
  const settings = (config.projectConfig && config.projectConfig.Setting) || {};
  const network = (config.projectConfig && config.projectConfig.Network) || {};
  const maxDataSize = (config.appserviceConfig && config.appserviceConfig.AppserviceMaxDataSize) || 1048576;

  const modules = {};
  const pageDefinitions = {};
  const pages = new Map(); // viewId -> page object, in opening order
  let stackIds = []; // the shell's page stack, bottom first
  let loadingPage = null;
  let appObject = null;
  let systemInfo = {};
  let nextCallbackId = 1;
  const pendingCalls = new Map();

  function resolveModule(id, from) {
    let path = String(id);
    if (!path.endsWith('.js')) path += '.js';
    const parts = path.startsWith('/') || !/^\.\.?\//.test(path) ? [] : from.split('/').slice(0, -1);
    for (const part of path.replace(/^\/+/, '').split('/')) {
      if (part === '..') parts.pop();
      else if (part !== '.' && part !== '') parts.push(part);
    }
    return parts.join('/');
  }

  function requireModule(name) {
    const entry = modules[name];
    if (!entry) throw new Error('module "' + name + '" not found');
    if (!entry.module) {
      entry.module = { exports: {} };
      entry.factory.call(entry.module.exports, function (id) {
        return requireModule(resolveModule(id, name));
      }, entry.module, entry.module.exports);
    }
    return entry.module.exports;
  }

  root.__qvDefine__ = function (name, factory) {
    modules[name] = { factory: factory, module: null };
  };
  root.__qvRequire__ = requireModule;
  root.__qvLoadPage__ = function (route, moduleName) {
    loadingPage = route;
    try {
      requireModule(moduleName);
    } catch (error) {
      console.error('[qv service] page ' + route + ' failed to load:', error);
    } finally {
      loadingPage = null;
    }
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

  // -- custom components ----------------------------------------------------
  const componentDefinitions = {};
  const components = new Map(); // viewId + ':' + componentId -> entry
  let loadingComponent = null;
  let currentViewId = null;

  root.__qvLoadComponent__ = function (path, moduleName) {
    loadingComponent = path;
    try {
      requireModule(moduleName);
    } catch (error) {
      console.error('[qv service] component ' + path + ' failed to load:', error);
    } finally {
      loadingComponent = null;
    }
  };
  root.Component = function (definition) {
    if (!loadingComponent) throw new Error('Component() must be called by a component\'s own script');
    componentDefinitions[loadingComponent] = definition || {};
  };

  function componentKey(viewId, componentId) { return viewId + ':' + componentId; }

  // The page object or component instance that owns a handler.
  function handlerOwner(viewId, componentId) {
    if (!componentId) return pages.get(viewId);
    const entry = components.get(componentKey(viewId, componentId));
    return entry && entry.instance;
  }

  function deliverEvent(viewId, componentId, handler, event) {
    const owner = handlerOwner(viewId, componentId);
    if (!owner) return;
    if (typeof owner[handler] !== 'function') {
      console.error('[qv service] ' + (componentId ? 'component ' + owner.is : 'page ' + owner.route) +
          ' has no handler "' + handler + '"');
      return;
    }
    call(owner, handler, event);
  }

  function lifetime(entry, name) {
    const definition = entry.definition;
    const fn = (definition.lifetimes && definition.lifetimes[name]) || definition[name];
    if (typeof fn !== 'function') return;
    try {
      fn.call(entry.instance);
    } catch (error) {
      console.error('[qv service] ' + name + ' of component ' + entry.instance.is + ' failed:', error);
    }
  }

  function changeComponent(entry, changes) {
    const instance = entry.instance;
    const patch = computeSetData(instance.data, entry.snapshot, changes);
    if (patch.length > 0 && entry.live) {
      send({ sdkName: MESSAGES.setData, viewId: entry.viewId, componentId: entry.componentId, patch: patch, reset: false });
    }
    if (entry.observing > 16) {
      console.error('[qv service] observers of component ' + instance.is + ' keep changing their own fields; stopped');
      return;
    }
    entry.observing++;
    try {
      for (const hit of observersToRun(entry.definition.observers, Object.keys(changes).map(parsePath))) {
        const args = hit.fields.map(function (f) { return f.length ? getBySegments(instance.data, f) : instance.data; });
        try {
          entry.definition.observers[hit.key].apply(instance, args);
        } catch (error) {
          console.error('[qv service] observer "' + hit.key + '" of component ' + instance.is + ' failed:', error);
        }
      }
    } finally {
      entry.observing--;
    }
  }

  function createComponent(viewId, message) {
    const definition = componentDefinitions[message.path];
    if (!definition) {
      console.error('[qv service] component ' + message.path + ' has no Component() definition');
      return;
    }
    let properties;
    try {
      properties = normalizeProperties(definition.properties);
    } catch (error) {
      console.error('[qv service] component ' + message.path + ': ' + error.message);
      return;
    }
    const given = message.properties || {};
    const data = cloneData(definition.data || {}) || {};
    for (const name of Object.keys(properties)) {
      data[name] = propertyValue(properties[name], Object.prototype.hasOwnProperty.call(given, name) ? given[name] : undefined);
    }
    const host = message.host || { id: '', dataset: {} };
    const instance = { is: message.path, id: host.id, dataset: host.dataset, data: data };
    const entry = {
      viewId: viewId, componentId: message.componentId, owner: message.owner || 0,
      events: message.events || {}, definition: definition, properties: properties,
      instance: instance, snapshot: cloneData(data), live: false, observing: 0
    };
    Object.defineProperty(instance, 'properties', { get: function () { return instance.data; } });
    const methods = definition.methods || {};
    for (const name of Object.keys(methods)) {
      if (typeof methods[name] === 'function') instance[name] = methods[name];
    }
    instance.setData = function (changes, callback) {
      if (!isPlainObject(changes)) throw new Error('setData takes an object of path keys and values');
      changeComponent(entry, changes);
      if (typeof callback === 'function') Promise.resolve().then(callback);
    };
    instance.triggerEvent = function (name, detail) {
      const binding = entry.events[name];
      if (!binding) return;
      const target = { id: host.id, dataset: host.dataset };
      deliverEvent(viewId, entry.owner, binding.handler, {
        type: name, timeStamp: Date.now(), target: target, currentTarget: target,
        detail: detail === undefined ? {} : cloneData(detail)
      });
    };
    instance.createSelectorQuery = function () { return createSelectorQuery(viewId, message.componentId); };
    components.set(componentKey(viewId, message.componentId), entry);
    lifetime(entry, 'created');
    // Observers see the values the tag gave, before the first render.
    const givenNow = {};
    for (const name of Object.keys(properties)) {
      if (Object.prototype.hasOwnProperty.call(given, name)) givenNow[name] = data[name];
    }
    if (Object.keys(givenNow).length > 0) changeComponent(entry, givenNow);
    entry.live = true;
    entry.snapshot = cloneData(instance.data);
    const whole = Object.keys(entry.snapshot).map(function (k) { return [[k], entry.snapshot[k]]; });
    send({ sdkName: MESSAGES.setData, viewId: viewId, componentId: message.componentId, patch: whole, reset: true });
    lifetime(entry, 'attached');
  }

  function updateComponentProperties(entry, given) {
    const changes = {};
    const observed = [];
    for (const name of Object.keys(given || {})) {
      const declared = entry.properties[name];
      if (!declared) continue;
      const before = entry.instance.data[name];
      changes[name] = propertyValue(declared, given[name]);
      if (declared.observer) observed.push([declared.observer, changes[name], before]);
    }
    if (Object.keys(changes).length === 0) return;
    changeComponent(entry, changes);
    for (const [observer, value, before] of observed) {
      const fn = typeof observer === 'function' ? observer : entry.instance[observer];
      if (typeof fn === 'function') {
        try {
          fn.call(entry.instance, value, before);
        } catch (error) {
          console.error('[qv service] property observer of component ' + entry.instance.is + ' failed:', error);
        }
      }
    }
  }

  function detachComponent(key) {
    const entry = components.get(key);
    if (!entry) return;
    components.delete(key);
    lifetime(entry, 'detached');
  }

  function forEachComponentOf(viewId, fn) {
    components.forEach(function (entry, key) { if (entry.viewId === viewId) fn(entry, key); });
  }

  function pageLifetime(viewId, name) {
    forEachComponentOf(viewId, function (entry) {
      const fn = entry.definition.pageLifetimes && entry.definition.pageLifetimes[name];
      if (typeof fn !== 'function') return;
      try {
        fn.call(entry.instance);
      } catch (error) {
        console.error('[qv service] pageLifetimes.' + name + ' of component ' + entry.instance.is + ' failed:', error);
      }
    });
  }

  // -- calls into a view: scrolling, refresh, selector queries --------------
  function callView(viewId, name, args) {
    return new Promise(function (resolve, reject) {
      if (viewId === null || !pages.has(viewId)) throw new Error(name + ': no page is open');
      const callbackId = nextCallbackId++;
      pendingCalls.set(callbackId, { resolve: resolve, reject: reject });
      send({ sdkName: MESSAGES.viewCall, viewId: viewId, callbackId: callbackId, call: name, args: cloneData(args || {}) });
    });
  }

  function createSelectorQuery(viewId, componentId) {
    const requests = [];
    const callbacks = [];
    const query = {
      select: function (selector) { return nodes(selector, false); },
      selectAll: function (selector) { return nodes(selector, true); },
      selectViewport: function () { return nodes(null, false, true); },
      exec: function (callback) {
        callView(typeof viewId === 'function' ? viewId() : viewId, 'selectorQuery',
          { componentId: componentId, requests: requests }).then(function (results) {
          results.forEach(function (result, i) { if (typeof callbacks[i] === 'function') callbacks[i](result); });
          if (typeof callback === 'function') callback(results);
        }, function (error) {
          console.error('[qv service] ' + error.message);
        });
        return query;
      }
    };
    function nodes(selector, all, viewport) {
      const add = function (fields, callback) {
        requests.push({ selector: selector, all: all, viewport: Boolean(viewport), fields: fields });
        callbacks.push(callback);
        return query;
      };
      return {
        boundingClientRect: function (callback) { return add('rect', callback); },
        scrollOffset: function (callback) { return add('scroll', callback); }
      };
    }
    return query;
  }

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

  function invokeShell(apiName, args) {
    return new Promise(function (resolve, reject) {
      const callbackId = nextCallbackId++;
      pendingCalls.set(callbackId, { resolve: resolve, reject: reject });
      send({ sdkName: MESSAGES.invokeApi, callbackId: callbackId, api: apiName, args: cloneData(args || {}) });
    });
  }

  function shellApi(apiName, pick) {
    return withCallbacks(function (opts) {
      return invokeShell(apiName, pick(opts));
    });
  }

  const storage = createStorage(root.localStorage, 'qv:' + (config.appid || 'app') + ':',
      (Number(settings.MaxLocalstorageSize) || 10) * 1024 * 1024);

  function getSystemInfoSync() {
    return Object.assign({
      platform: 'browser', language: root.navigator ? root.navigator.language : '', version: RUNTIME_VERSION,
      appid: config.appid, appname: config.appname
    }, systemInfo);
  }

  const httpSetting = (config.appserviceConfig && config.appserviceConfig.HTTPSetting) || {};
  const limitRequests = createLimiter(Math.max(1, Number(settings.MaxRequestConcurrent) || 5));

  function request(opts) {
    const refusal = checkRequestDomain(opts.url, network.RequestDomain, root.location.href);
    if (refusal) return Promise.reject(new Error(refusal));
    return limitRequests(function () { return fetchRequest(opts); });
  }

  function fetchRequest(opts) {
    const method = String(opts.method || 'GET').toUpperCase();
    const url = new URL(opts.url, root.location.href);
    const headers = filterHeaders(opts.header, httpSetting);
    let body;
    if (opts.data !== undefined) {
      if (method === 'GET' || method === 'HEAD') {
        if (isPlainObject(opts.data)) {
          Object.keys(opts.data).forEach(function (k) { url.searchParams.set(k, opts.data[k]); });
        }
      } else if (typeof opts.data === 'string') {
        body = opts.data;
      } else {
        body = JSON.stringify(opts.data);
        if (!Object.keys(headers).some(function (h) { return h.toLowerCase() === 'content-type'; })) {
          headers['Content-Type'] = 'application/json';
        }
      }
    }
    const timeout = Number(httpSetting.RequestMaxTimeoutMS) || 60000;
    const controller = new AbortController();
    const timer = setTimeout(function () { controller.abort(); }, timeout);
    return fetch(url.href, { method: method, headers: headers, body: body, signal: controller.signal })
      .then(function (response) {
        return response.text().then(function (text) {
          let data = text;
          if ((opts.dataType || 'json') === 'json') {
            try { data = JSON.parse(text); } catch (e) { data = text; }
          }
          const header = {};
          response.headers.forEach(function (v, k) { header[k] = v; });
          return { statusCode: response.status, data: data, header: header };
        });
      }, function (error) {
        throw new Error('request failed: ' + (error.name === 'AbortError' ? 'timed out after ' + timeout + ' ms' : error.message));
      })
      .finally(function () { clearTimeout(timer); });
  }

  function syncAsAsync(fn) {
    return withCallbacks(function (opts) { return fn(opts); });
  }

  const urlOnly = function (o) { return { url: o.url }; };

  root.qv = {
    navigateTo: shellApi('navigateTo', urlOnly),
    redirectTo: shellApi('redirectTo', urlOnly),
    switchTab: shellApi('switchTab', urlOnly),
    reLaunch: shellApi('reLaunch', urlOnly),
    navigateBack: shellApi('navigateBack', function (o) { return { delta: o.delta || 1 }; }),
    showToast: shellApi('showToast', function (o) {
      return { title: o.title || '', icon: o.icon || 'success', duration: o.duration || 1500 };
    }),
    hideToast: shellApi('hideToast', function () { return {}; }),
    showLoading: shellApi('showLoading', function (o) { return { title: o.title || '' }; }),
    hideLoading: shellApi('hideLoading', function () { return {}; }),
    showModal: shellApi('showModal', function (o) {
      return {
        title: o.title || '', content: o.content || '', showCancel: o.showCancel !== false,
        confirmText: o.confirmText || 'OK', cancelText: o.cancelText || 'Cancel'
      };
    }),
    showActionSheet: shellApi('showActionSheet', function (o) { return { itemList: o.itemList || [] }; }),
    setNavigationBarTitle: shellApi('setNavigationBarTitle', function (o) { return { title: o.title || '' }; }),
    startRecord: shellApi('startRecord', function () { return {}; }),
    stopRecord: shellApi('stopRecord', function () { return {}; }),

    setStorageSync: function (key, value) { storage.set(key, value); },
    getStorageSync: function (key) { return storage.get(key); },
    removeStorageSync: function (key) { storage.remove(key); },
    clearStorageSync: function () { storage.clear(); },
    getStorageInfoSync: function () { return storage.info(); },
    setStorage: syncAsAsync(function (o) { storage.set(o.key, o.data); }),
    getStorage: syncAsAsync(function (o) {
      if (!storage.has(o.key)) throw new Error('getStorage: no value stored under "' + o.key + '"');
      return { data: storage.get(o.key) };
    }),
    removeStorage: syncAsAsync(function (o) { storage.remove(o.key); }),
    clearStorage: syncAsAsync(function () { storage.clear(); }),
    getStorageInfo: syncAsAsync(function () { return storage.info(); }),

    getSystemInfoSync: getSystemInfoSync,
    getSystemInfo: syncAsAsync(getSystemInfoSync),
    getUserInfo: syncAsAsync(function () {
      if (!config.isTourist) throw new Error('getUserInfo: no user profile is available outside the guest mode');
      const u = config.userInfo || {};
      return {
        userInfo: { nickName: u.nickName, avatarUrl: u.headUrl, gender: u.gender, city: u.city, province: u.province }
      };
    }),
    request: withCallbacks(request),

    pageScrollTo: withCallbacks(function (o) {
      return callView(currentViewId, 'pageScrollTo', { scrollTop: Number(o.scrollTop) || 0, duration: o.duration });
    }),
    startPullDownRefresh: withCallbacks(function () { return callView(currentViewId, 'startPullDownRefresh'); }),
    stopPullDownRefresh: withCallbacks(function () { return callView(currentViewId, 'stopPullDownRefresh'); }),
    createSelectorQuery: function () { return createSelectorQuery(function () { return currentViewId; }, 0); },
    nextTick: function (callback) { Promise.resolve().then(callback); }
  };

  bridge.onMessage(function (message) {
    if (!message || typeof message.sdkName !== 'string') return;
    const page = pages.get(message.viewId);
    switch (message.sdkName) {
      case MESSAGES.appLaunch:
        systemInfo = message.systemInfo || {};
        call(appObject, 'onLaunch', { path: message.path, query: message.query || {} });
        call(appObject, 'onShow', { path: message.path, query: message.query || {} });
        break;
      case MESSAGES.systemInfo:
        systemInfo = message.systemInfo || {};
        break;
      case MESSAGES.pageStack:
        stackIds = Array.isArray(message.viewIds) ? message.viewIds.slice() : [];
        break;
      case MESSAGES.pageCreate:
        createPage(message.viewId, message.path, message.query);
        break;
      case MESSAGES.pageShow:
        currentViewId = message.viewId;
        call(page, 'onShow');
        pageLifetime(message.viewId, 'show');
        break;
      case MESSAGES.pageHide:
        call(page, 'onHide');
        pageLifetime(message.viewId, 'hide');
        break;
      case MESSAGES.pageReady: call(page, 'onReady'); break;
      case MESSAGES.pageUnload:
        call(page, 'onUnload');
        forEachComponentOf(message.viewId, function (entry, key) { detachComponent(key); });
        pages.delete(message.viewId);
        if (currentViewId === message.viewId) currentViewId = null;
        break;
      case MESSAGES.viewEvent:
        if (page) deliverEvent(message.viewId, message.componentId, message.handler, message.event);
        break;
      case MESSAGES.viewPageScroll: call(page, 'onPageScroll', { scrollTop: message.scrollTop }); break;
      case MESSAGES.viewReachBottom: call(page, 'onReachBottom'); break;
      case MESSAGES.viewPullDownRefresh: call(page, 'onPullDownRefresh'); break;
      case MESSAGES.componentCreate:
        if (page) createComponent(message.viewId, message);
        break;
      case MESSAGES.componentProps: {
        const entry = components.get(componentKey(message.viewId, message.componentId));
        if (entry) updateComponentProperties(entry, message.properties);
        break;
      }
      case MESSAGES.componentReady: {
        const entry = components.get(componentKey(message.viewId, message.componentId));
        if (entry) lifetime(entry, 'ready');
        break;
      }
      case MESSAGES.componentDetach:
        detachComponent(componentKey(message.viewId, message.componentId));
        break;
      case MESSAGES.viewCallResult:
      case MESSAGES.apiResult: {
        const pending = pendingCalls.get(message.callbackId);
        if (!pending) break;
        pendingCalls.delete(message.callbackId);
        if (message.ok) pending.resolve(message.result);
        else pending.reject(new Error(message.error || 'failed'));
        break;
      }
    }
  });
}
