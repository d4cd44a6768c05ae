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
