Page({
  data: { count: 1, selected: '', shown: true },
  onMore() { this.setData({ count: this.data.count + 1 }); },
  onToggle() { this.setData({ shown: !this.data.shown }); },
  onSelect(event) {
    this.setData({ selected: event.detail.title + ' at ' + event.detail.count });
  }
});
