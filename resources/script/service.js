// Service-side runtime, loaded by the service page before the app's
// /app-service.js: the module system of the app's scripts, App and Page with
// their life cycles, setData with path keys and diffing, and the qv API.
//
// The pure parts (paths, diffing, storage limits, domain checks) are exported
// for node as well.
(function (root) {
  'use strict';

  // copy "message names" begins: build.js, service.js and view.js hold this text.
  // The name (sdkName) of every message between the frames; docs/runtime.md
  // lists the same names.
  const MESSAGES = Object.freeze({
    // service -> shell
    serviceComplete: 'APP_SERVICE_COMPLETE',
    setData: 'setData', // and shell -> view
    viewCall: 'viewCall', // and shell -> view
    invokeApi: 'invokeApi',
    // shell -> service
    appLaunch: 'appLaunch',
    systemInfo: 'systemInfo',
    pageStack: 'pageStack',
    pageCreate: 'pageCreate',
    pageShow: 'pageShow',
    pageHide: 'pageHide',
    pageReady: 'pageReady',
    pageUnload: 'pageUnload',
    viewEvent: 'viewEvent', // and view -> shell
    apiResult: 'apiResult',
    // view -> shell, passed on to the service with the view's id
    componentCreate: 'componentCreate',
    componentProps: 'componentProps',
    componentReady: 'componentReady',
    componentDetach: 'componentDetach',
    viewCallResult: 'viewCallResult',
    viewPageScroll: 'viewPageScroll',
    viewReachBottom: 'viewReachBottom',
    viewPullDownRefresh: 'viewPullDownRefresh',
    // view -> shell
    viewReady: 'viewReady',
    viewRendered: 'viewRendered',
    viewNavigate: 'viewNavigate'
  });
  // copy "message names" ends

  // The library's runtime version (kRuntimeVersion of its pages), which
  // getSystemInfo reports.
  const RUNTIME_VERSION = '1.0.0.0';

  // ---------------------------------------------------------------------------
  // Data paths: "list[2].done" -> ["list", 2, "done"].

  function parsePath(key) {
    const segments = [];
    const text = String(key);
    let i = 0;
    let name = '';
    const fail = function (why) {
      throw new Error('setData: bad path "' + text + '": ' + why);
    };
    while (i < text.length) {
      const c = text[i];
      if (c === '.') {
        if (name === '' && (segments.length === 0 || text[i - 1] !== ']')) fail('empty name before "." at ' + i);
        if (name !== '') segments.push(name);
        name = '';
        i++;
        if (i === text.length) fail('nothing after "."');
      } else if (c === '[') {
        if (name !== '') segments.push(name);
        name = '';
        const close = text.indexOf(']', i);
        if (close < 0) fail('"[" at ' + i + ' is not closed');
        const inner = text.slice(i + 1, close).trim();
        if (/^\d+$/.test(inner)) {
          segments.push(Number(inner));
        } else if (/^(['"]).*\1$/.test(inner)) {
          segments.push(inner.slice(1, -1));
        } else {
          fail('"[' + inner + ']" is neither an index nor a quoted name');
        }
        i = close + 1;
        if (i < text.length && text[i] !== '.' && text[i] !== '[') fail('unexpected "' + text[i] + '" at ' + i);
      } else if (c === '\\' && i + 1 < text.length) {
        name += text[i + 1];
        i += 2;
      } else {
        name += c;
        i++;
      }
    }
    if (name !== '') segments.push(name);
    if (segments.length === 0) fail('empty path');
    if (segments.some(function (s) { return s === '__proto__' || s === 'constructor' || s === 'prototype'; })) {
      fail('reserved name');
    }
    return segments;
  }

  function getBySegments(data, segments) {
    let value = data;
    for (const s of segments) {
      if (value === null || typeof value !== 'object') return undefined;
      value = value[s];
    }
    return value;
  }

  // copy "set by segments" begins: service.js and view.js hold this text.
  // Writes value at the path, creating an array before an index and an
  // object before a name where the path has no container yet.
  function setBySegments(data, segments, value) {
    let target = data;
    for (let i = 0; i < segments.length - 1; i++) {
      const key = segments[i];
      if (target[key] === null || typeof target[key] !== 'object') {
        target[key] = typeof segments[i + 1] === 'number' ? [] : {};
      }
      target = target[key];
    }
    target[segments[segments.length - 1]] = value;
  }
  // copy "set by segments" ends

  function isPlainObject(v) {
    return v !== null && typeof v === 'object' && !Array.isArray(v);
  }

  // Data travels as JSON: functions and undefined members drop out.
  function cloneData(value) {
    return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
  }

  function deepEqual(a, b) {
    if (a === b) return true;
    if (Array.isArray(a)) {
      if (!Array.isArray(b) || a.length !== b.length) return false;
      return a.every(function (v, i) { return deepEqual(v, b[i]); });
    }
    if (isPlainObject(a) && isPlainObject(b)) {
      const ka = Object.keys(a);
      if (ka.length !== Object.keys(b).length) return false;
      return ka.every(function (k) { return Object.prototype.hasOwnProperty.call(b, k) && deepEqual(a[k], b[k]); });
    }
    return false;
  }

  // Appends to out the smallest [segments, value] pairs that turn oldValue
  // into newValue: objects with the same members and arrays of the same length
  // are compared member by member, anything else is replaced whole.
  function diffInto(oldValue, newValue, segments, out) {
    if (deepEqual(oldValue, newValue)) return;
    if (Array.isArray(oldValue) && Array.isArray(newValue) && oldValue.length === newValue.length) {
      for (let i = 0; i < newValue.length; i++) diffInto(oldValue[i], newValue[i], segments.concat(i), out);
      return;
    }
    if (isPlainObject(oldValue) && isPlainObject(newValue)) {
      const oldKeys = Object.keys(oldValue);
      const sameMembers = oldKeys.every(function (k) { return Object.prototype.hasOwnProperty.call(newValue, k); });
      if (sameMembers && segments.length > 0) {
        for (const k of Object.keys(newValue)) diffInto(oldValue[k], newValue[k], segments.concat(k), out);
        return;
      }
    }
    out.push([segments, newValue]);
  }

  // Applies a setData change set to the page's live data and to the snapshot
  // of what its view holds, and returns the patch for the view. The snapshot
  // is separate so that an app that mutated its data in place and then calls
  // setData still sends the change.
  function computeSetData(data, snapshot, changes) {
    const patch = [];
    for (const key of Object.keys(changes)) {
      const segments = parsePath(key);
      const value = cloneData(changes[key]);
      setBySegments(data, segments, changes[key]);
      diffInto(getBySegments(snapshot, segments), value, segments, patch);
      setBySegments(snapshot, segments, value);
    }
    return patch;
  }

  // ---------------------------------------------------------------------------
  // Component properties and observers.

  const PROPERTY_TYPES = [String, Number, Boolean, Object, Array];

  // properties: { title: String, count: { type: Number, value: 0 } } ->
  // { title: {type: String, value: undefined}, count: {type: Number, value: 0} }.
  // A type of null (or none) takes any value.
  function normalizeProperties(properties) {
    const out = {};
    for (const name of Object.keys(properties || {})) {
      const declared = properties[name];
      if (declared === null || PROPERTY_TYPES.indexOf(declared) >= 0) {
        out[name] = { type: declared, value: undefined, observer: null };
      } else if (declared && typeof declared === 'object') {
        out[name] = {
          type: PROPERTY_TYPES.indexOf(declared.type) >= 0 ? declared.type : null,
          value: declared.value, observer: declared.observer || null
        };
      } else {
        throw new Error('property "' + name + '" must be a type (String, Number, Boolean, Object, Array, null) or { type, value }');
      }
    }
    return out;
  }

  function emptyOf(type) {
    switch (type) {
      case String: return '';
      case Number: return 0;
      case Boolean: return false;
      case Array: return [];
      default: return null;
    }
  }

  // The value a property takes from an attribute value: converted to the
  // property's type, or its default when nothing (or nothing usable) was
  // given.
  function propertyValue(declared, given) {
    const fallback = function () { return declared.value === undefined ? emptyOf(declared.type) : cloneData(declared.value); };
    if (given === undefined) return fallback();
    switch (declared.type) {
      case String: return given === null ? '' : typeof given === 'object' ? JSON.stringify(given) : String(given);
      case Number: {
        const n = Number(given);
        return given === null || given === '' || isNaN(n) ? fallback() : n;
      }
      case Boolean: return given === '' || given === 'true' ? true : given === 'false' ? false : Boolean(given);
      case Object: return isPlainObject(given) ? given : fallback();
      case Array: return Array.isArray(given) ? given : fallback();
      default: return given;
    }
  }

  // observers: { 'count, user.name': fn, 'list.**': fn }. Given the paths
  // that a change set touched, the observer keys to run, each with the
  // paths of the fields whose values it receives. A field fires when it or
  // a member inside it or a container around it was set; "x.**" also
  // when anything below x was.
  function observersToRun(observers, changedPaths) {
    const run = [];
    for (const key of Object.keys(observers || {})) {
      const fields = key.split(',').map(function (f) { return f.trim(); }).filter(Boolean).map(function (f) {
        if (f === '**') return [];
        const deep = /\.\*\*$/.test(f);
        return parsePath(deep ? f.slice(0, -3) : f);
      });
      const touched = fields.some(function (field) {
        return changedPaths.some(function (changed) {
          const n = Math.min(field.length, changed.length);
          for (let i = 0; i < n; i++) if (field[i] !== changed[i]) return false;
          return true;
        });
      });
      if (touched) run.push({ key: key, fields: fields });
    }
    return run;
  }

  // ---------------------------------------------------------------------------
  // Storage: JSON values in a Storage (localStorage), one prefix per app,
  // bounded by a size limit in bytes (UTF-16 code units of keys and values).

  function createStorage(backend, prefix, limitBytes) {
    function ownKeys() {
      const keys = [];
      for (let i = 0; i < backend.length; i++) {
        const k = backend.key(i);
        if (k !== null && k.startsWith(prefix)) keys.push(k.slice(prefix.length));
      }
      return keys;
    }
    function usedBytes() {
      return ownKeys().reduce(function (sum, k) {
        return sum + k.length + (backend.getItem(prefix + k) || '').length;
      }, 0);
    }
    function checkKey(key) {
      if (typeof key !== 'string' || key === '') throw new Error('storage: the key must be a non-empty string');
    }
    return {
      set: function (key, value) {
        checkKey(key);
        const text = JSON.stringify(value === undefined ? null : value);
        const previous = backend.getItem(prefix + key);
        const after = usedBytes() - (previous === null ? 0 : key.length + previous.length) + key.length + text.length;
        if (after > limitBytes) {
          throw new Error('storage limit reached: setting "' + key + '" would use ' + after +
              ' bytes, more than the ' + limitBytes / (1024 * 1024) + ' MB of MaxLocalstorageSize; remove keys first');
        }
        try {
          backend.setItem(prefix + key, text);
        } catch (error) {
          throw new Error('storage: the browser refused to store "' + key + '": ' + error.message);
        }
      },
      has: function (key) {
        checkKey(key);
        return backend.getItem(prefix + key) !== null;
      },
      get: function (key) {
        checkKey(key);
        const text = backend.getItem(prefix + key);
        if (text === null) return '';
        try {
          return JSON.parse(text);
        } catch (e) {
          return text;
        }
      },
      remove: function (key) {
        checkKey(key);
        backend.removeItem(prefix + key);
      },
      clear: function () {
        ownKeys().forEach(function (k) { backend.removeItem(prefix + k); });
      },
      info: function () {
        return { keys: ownKeys(), currentSize: Math.ceil(usedBytes() / 1024), limitSize: Math.floor(limitBytes / 1024) };
      }
    };
  }

  // ---------------------------------------------------------------------------
  // Network: a non-empty RequestDomain list admits only its hosts.

  function hostOfEntry(entry) {
    const text = String(entry).trim().toLowerCase();
    if (text.includes('://')) {
      try {
        return new URL(text).host;
      } catch (e) {
        return text;
      }
    }
    return text.replace(/\/+$/, '');
  }

  function checkRequestDomain(url, domains, base) {
    let parsed;
    try {
      parsed = new URL(url, base);
    } catch (e) {
      return 'request refused: "' + url + '" is not a valid URL';
    }
    if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') {
      return 'request refused: only http and https URLs can be requested, not "' + url + '"';
    }
    if (!Array.isArray(domains) || domains.length === 0) return null;
    const host = parsed.host.toLowerCase();
    if (domains.some(function (d) { return hostOfEntry(d) === host; })) return null;
    return 'request refused: ' + host + ' is not in RequestDomain (' + domains.join(', ') + ')';
  }

  // The request headers that HTTPSetting lets through: in "WhiteList" mode
  // only those named in HeaderWhiteList, otherwise all but those named in
  // HeaderBlackList. Names compare without regard to case.
  function filterHeaders(headers, httpSetting) {
    const setting = httpSetting || {};
    const lower = function (list) {
      return (Array.isArray(list) ? list : []).map(function (h) { return String(h).toLowerCase(); });
    };
    const white = lower(setting.HeaderWhiteList);
    const black = lower(setting.HeaderBlackList);
    const out = {};
    for (const name of Object.keys(headers || {})) {
      const key = name.toLowerCase();
      const allowed = setting.HTTPHeaderMode === 'WhiteList' ? white.includes(key) : !black.includes(key);
      if (allowed) out[name] = String(headers[name]);
    }
    return out;
  }

  // Runs at most limit tasks (functions returning promises) at a time; the
  // others wait in order.
  function createLimiter(limit) {
    let running = 0;
    const waiting = [];
    function next() {
      if (running >= limit || waiting.length === 0) return;
      const job = waiting.shift();
      running++;
      Promise.resolve().then(job.task).then(job.resolve, job.reject).finally(function () {
        running--;
        next();
      });
    }
    return function (task) {
      return new Promise(function (resolve, reject) {
        waiting.push({ task: task, resolve: resolve, reject: reject });
        next();
      });
    };
  }

  // The page objects of getCurrentPages(): those of the shell's page stack,
  // bottom first, so that the page on screen is the last. A page whose
  // pageCreate has not arrived yet is left out.
  function currentPages(stackIds, pages) {
    const out = [];
    for (const id of stackIds) if (pages.has(id)) out.push(pages.get(id));
    return out;
  }

  // ---------------------------------------------------------------------------
  // Promise-or-callback calling convention of the qv API.

  function withCallbacks(run) {
    return function (options) {
      const opts = options || {};
      const promise = Promise.resolve().then(function () { return run(opts); });
      promise.then(function (result) {
        if (typeof opts.success === 'function') opts.success(result);
        if (typeof opts.complete === 'function') opts.complete(result);
      }, function (error) {
        const failure = error instanceof Error ? error : new Error(String(error));
        failure.errMsg = failure.message;
        if (typeof opts.fail === 'function') opts.fail(failure);
        if (typeof opts.complete === 'function') opts.complete(failure);
      });
      // Callers that pass callbacks do not have to handle the promise.
      if (opts.success || opts.fail || opts.complete) promise.catch(function () {});
      return promise;
    };
  }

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

  const api = {
    parsePath: parsePath,
    getBySegments: getBySegments,
    setBySegments: setBySegments,
    deepEqual: deepEqual,
    diffInto: diffInto,
    computeSetData: computeSetData,
    createStorage: createStorage,
    checkRequestDomain: checkRequestDomain,
    filterHeaders: filterHeaders,
    createLimiter: createLimiter,
    withCallbacks: withCallbacks,
    normalizeProperties: normalizeProperties,
    propertyValue: propertyValue,
    observersToRun: observersToRun,
    currentPages: currentPages,
    MESSAGES: MESSAGES
  };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  if (root.__qvBridge__) boot();
})(typeof window !== 'undefined' ? window : globalThis);
