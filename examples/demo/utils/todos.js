// The to-do list as kept in storage: [{id, title, done}].
const KEY = 'todos';

function load() {
  const stored = qv.getStorageSync(KEY);
  return Array.isArray(stored) ? stored : [];
}

function save(todos) {
  qv.setStorageSync(KEY, todos);
}

function nextId(todos) {
  return todos.reduce((max, t) => Math.max(max, t.id), 0) + 1;
}

module.exports = { load, save, nextId };
