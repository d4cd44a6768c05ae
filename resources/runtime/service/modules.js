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

/**
 * Runs a new build of a page's or a component's script while define() may
 * name what it defines, and gives the new definition back, leaving the
 * table as it was: the caller decides whether to take it.
 * @param {object} definitions name -> definition, which define() fills
 * @param {string} kind 'page' or 'component', for the report of a failure
 * @param {string} name the page's route or the component's path
 * @param {function()} run runs the new script
 * @param {function(?string)} setLoading names what define() defines
 * @returns {object|null} the new definition, or null when it made none
 */
function definitionOfNewScript(definitions, kind, name, run, setLoading) {
  const before = definitions[name];
  delete definitions[name];
  setLoading(name);
  try {
    run();
  } catch (error) {
    console.error('[qv service] the new script of ' + kind + ' ' + name + ' failed to load:', error);
  } finally {
    setLoading(null);
  }
  const after = definitions[name] || null;
  if (before === undefined) delete definitions[name];
  else definitions[name] = before;
  return after;
}
