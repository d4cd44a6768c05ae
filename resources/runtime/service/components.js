// Custom components: the definitions that Component() names, and the
// instances that the views create, each with its own data, properties,
// observers and life cycle.

function componentKey(viewId, componentId) { return viewId + ':' + componentId; }

// Whether two definitions declare the same properties; a declaration that
// cannot be read is no match.
function sameProperties(before, after) {
  try {
    return JSON.stringify(normalizeProperties((before || {}).properties)) ===
      JSON.stringify(normalizeProperties(after.properties));
  } catch (error) {
    return false;
  }
}

// deps: send, requireModule, deliverEvent(viewId, componentId, handler,
// event) for the events an instance triggers, and selectorQuery(viewId,
// componentId).
function createComponents(root, deps) {
  const send = deps.send;
  const deliverEvent = deps.deliverEvent;
  const selectorQuery = deps.selectorQuery;
  const componentDefinitions = {};
  const components = new Map(); // viewId + ':' + componentId -> entry
  const pathOfModule = {}; // a component script's module name -> its component
  let loadingComponent = null;

  root.__qvLoadComponent__ = function (path, moduleName) {
    pathOfModule[moduleName] = path;
    loadDefining(deps.requireModule, 'component', path, moduleName, function (p) { loadingComponent = p; });
  };
  root.Component = function (definition) {
    if (!loadingComponent) throw new Error('Component() must be called by a component\'s own script');
    componentDefinitions[loadingComponent] = definition || {};
  };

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
    instance.createSelectorQuery = function () { return selectorQuery(viewId, message.componentId); };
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

  return {
    instance: function (viewId, componentId) {
      const entry = components.get(componentKey(viewId, componentId));
      return entry && entry.instance;
    },
    create: createComponent,
    updateProperties: function (viewId, componentId, given) {
      const entry = components.get(componentKey(viewId, componentId));
      if (entry) updateComponentProperties(entry, given);
    },
    ready: function (viewId, componentId) {
      const entry = components.get(componentKey(viewId, componentId));
      if (entry) lifetime(entry, 'ready');
    },
    detach: function (viewId, componentId) { detachComponent(componentKey(viewId, componentId)); },
    detachAllOf: function (viewId) {
      forEachComponentOf(viewId, function (entry, key) { detachComponent(key); });
    },
    pageLifetime: pageLifetime,
    pathOfModule: function (moduleName) {
      return Object.prototype.hasOwnProperty.call(pathOfModule, moduleName) ? pathOfModule[moduleName] : null;
    },
    // Runs a new build of a component's script (run) and takes its
    // definition: the instances get its methods in place, or, when it
    // declares other properties (which their data was made from), changed
    // a lifetime that they have run, or mustReload, the views that hold
    // them are named, to be reloaded.  Null, the old definition kept, when
    // it defined none.
    redefine: function (path, run, mustReload) {
      const before = componentDefinitions[path];
      const after = definitionOfNewScript(componentDefinitions, 'component', path, run,
        function (p) { loadingComponent = p; });
      if (!after) return null;
      componentDefinitions[path] = after;
      const holders = [];
      components.forEach(function (entry) {
        if (entry.instance.is === path && holders.indexOf(entry.viewId) < 0) holders.push(entry.viewId);
      });
      const ran = ['created', 'attached', 'ready'];
      if (mustReload || !sameProperties(before, after) || changedWhatRan(before, after, ran) ||
          changedWhatRan((before && before.lifetimes) || {}, after.lifetimes || {}, ran)) {
        return holders;
      }
      components.forEach(function (entry) {
        if (entry.instance.is !== path) return;
        replaceMembers(entry.instance, (before && before.methods) || {}, after.methods || {});
        entry.definition = after;
        const changes = changedInitialData((before && before.data) || {}, after.data || {});
        for (const name of Object.keys(entry.properties)) delete changes[name];
        if (Object.keys(changes).length > 0) entry.instance.setData(changes);
      });
      return [];
    }
  };
}
