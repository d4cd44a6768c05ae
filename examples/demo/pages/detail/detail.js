const todos = require('../../utils/todos.js');

Page({
  data: { id: '', todo: null },

  onLoad(query) {
    const id = Number(query.id);
    const todo = todos.load().find((t) => t.id === id) || null;
    this.setData({ id: query.id || '', todo });
    if (todo) qv.setNavigationBarTitle({ title: todo.title });
  },

  onDoneChange(event) {
    const list = todos.load();
    const todo = list.find((t) => t.id === this.data.todo.id);
    if (!todo) return;
    todo.done = event.detail.value;
    todos.save(list);
    this.setData({ 'todo.done': todo.done });
  },

  onBack() {
    qv.navigateBack();
  }
});
