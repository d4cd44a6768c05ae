const todos = require('../../utils/todos.js');

function summary(list) {
  return { todos: list, remaining: list.filter((t) => !t.done).length };
}

Page({
  data: { todos: [], remaining: 0, draft: '' },

  onLoad() {
    this.setData(summary(todos.load()));
  },

  // The detail page may have changed the list.
  onShow() {
    this.setData(summary(todos.load()));
  },

  onDraft(event) {
    this.setData({ draft: event.detail.value });
  },

  onAdd() {
    const title = this.data.draft.trim();
    if (!title) {
      qv.showToast({ title: 'Type something first', icon: 'none' });
      return;
    }
    const list = this.data.todos.concat({ id: todos.nextId(this.data.todos), title, done: false });
    todos.save(list);
    this.setData(Object.assign(summary(list), { draft: '' }));
    qv.showToast({ title: 'Added' });
  },

  onToggle(event) {
    const id = event.currentTarget.dataset.id;
    const index = this.data.todos.findIndex((t) => t.id === id);
    if (index < 0) return;
    const done = !this.data.todos[index].done;
    this.setData({ ['todos[' + index + '].done']: done });
    todos.save(this.data.todos);
    this.setData({ remaining: this.data.todos.filter((t) => !t.done).length });
  },

  onOpen(event) {
    qv.navigateTo({ url: '/pages/detail/detail?id=' + event.currentTarget.dataset.id });
  },

  onDelete(event) {
    const id = event.currentTarget.dataset.id;
    const todo = this.data.todos.find((t) => t.id === id);
    if (!todo) return;
    qv.showModal({ title: 'Delete', content: 'Delete "' + todo.title + '"?', confirmText: 'Delete' })
      .then((answer) => {
        if (!answer.confirm) return;
        const list = this.data.todos.filter((t) => t.id !== id);
        todos.save(list);
        this.setData(summary(list));
        qv.showToast({ title: 'Deleted' });
      });
  }
});
