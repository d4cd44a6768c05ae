function rows(from, count) {
  const out = [];
  for (let i = from; i < from + count; i++) out.push({ id: i, title: 'Row ' + (i + 1) });
  return out;
}

Page({
  data: { rows: rows(0, 20), refreshed: 0, loads: 0, scrollTop: 0, measured: '' },
  onPullDownRefresh() {
    // A real app would fetch here; the indicator stays until this says so.
    setTimeout(() => {
      this.setData({ rows: rows(0, 20), refreshed: this.data.refreshed + 1, loads: 0 });
      qv.stopPullDownRefresh();
    }, 300);
  },
  onReachBottom() {
    this.setData({
      rows: this.data.rows.concat(rows(this.data.rows.length, 10)),
      loads: this.data.loads + 1
    });
  },
  onPageScroll(event) {
    this.setData({ scrollTop: Math.round(event.scrollTop) });
  },
  onTop() {
    qv.pageScrollTo({ scrollTop: 0, duration: 200 });
  },
  onMeasure() {
    qv.createSelectorQuery()
      .select('#first-row').boundingClientRect()
      .selectAll('.row-item').boundingClientRect()
      .exec((results) => {
        qv.nextTick(() => {
          this.setData({ measured: Math.round(results[0].height) + ' px high, ' + results[1].length + ' rows' });
        });
      });
  }
});
