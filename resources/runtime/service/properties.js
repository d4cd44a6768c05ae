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
