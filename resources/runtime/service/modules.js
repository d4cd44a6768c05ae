// The module system of the app's scripts: /app-service.js defines each of
// them with __qvDefine__(name, factory), and a module runs when it is first
// required, with a require() that resolves names against its own.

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

// Installs __qvDefine__ and __qvRequire__ on root and returns the require
// of the app's modules.
function createModules(root) {
  const modules = {};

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
  return requireModule;
}

// Runs a script's module while define() may name what it defines: a page's
// Page() or a component's Component(). A script that fails is reported and
// the app goes on without it.
function loadDefining(requireModule, kind, name, moduleName, setLoading) {
  setLoading(name);
  try {
    requireModule(moduleName);
  } catch (error) {
    console.error('[qv service] ' + kind + ' ' + name + ' failed to load:', error);
  } finally {
    setLoading(null);
  }
}
