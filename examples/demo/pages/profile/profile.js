const todos = require('../../utils/todos.js');

Page({
  data: { user: {}, count: 0 },

  onLoad() {
    qv.getUserInfo({
      success: (result) => this.setData({ user: result.userInfo }),
      fail: (error) => qv.showToast({ title: error.message, icon: 'none' })
    });
  },

  onShow() {
    this.setData({ count: todos.load().length });
  }
});
