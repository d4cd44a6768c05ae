Page({
  data: {
    heading: 'People and places',
    kind: 'person',
    entries: [
      { name: 'Ada', role: 'engineer', rank: 1 },
      { name: 'Grace', role: 'admiral', rank: 2 }
    ]
  },
  onSwitch() {
    this.setData({ kind: this.data.kind === 'person' ? 'place' : 'person' });
  }
});
