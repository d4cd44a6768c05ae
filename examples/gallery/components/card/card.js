Component({
  properties: {
    title: String,
    count: { type: Number, value: 0 },
    highlighted: Boolean
  },
  data: { doubled: 0, log: [] },
  observers: {
    count(count) {
      this.setData({ doubled: count * 2 });
    }
  },
  lifetimes: {
    created() { this.data.log.push('created'); },
    attached() { this.setData({ log: this.data.log.concat('attached') }); },
    ready() { this.setData({ log: this.data.log.concat('ready') }); }
  },
  methods: {
    onTap() {
      this.triggerEvent('select', { title: this.data.title, count: this.data.count });
    }
  }
});
