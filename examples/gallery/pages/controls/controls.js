Page({
  data: {
    cities: [{ id: 1, name: 'Lisbon' }, { id: 2, name: 'Oslo' }, { id: 3, name: 'Kyoto' }],
    cityIndex: 0,
    columns: [['Tea', 'Coffee'], ['Hot', 'Iced', 'Lukewarm']],
    drink: [1, 0],
    date: '2024-05-17',
    time: '09:30',
    volume: 30,
    dragging: '',
    progress: 40,
    slide: 0,
    slideSource: '',
    tick: 0,
    tickSource: '',
    slides: [
      { id: 1, title: 'First', colour: '#3a5bd9' },
      { id: 2, title: 'Second', colour: '#26773a' },
      { id: 3, title: 'Third', colour: '#c8372d' }
    ]
  },
  onCity(e) { this.setData({ cityIndex: e.detail.value }); },
  onDrink(e) { this.setData({ drink: e.detail.value }); },
  onDate(e) { this.setData({ date: e.detail.value }); },
  onTime(e) { this.setData({ time: e.detail.value }); },
  onVolumeChanging(e) { this.setData({ dragging: 'dragging at ' + e.detail.value }); },
  onVolume(e) { this.setData({ volume: e.detail.value, dragging: '' }); },
  onMore() { this.setData({ progress: Math.min(100, this.data.progress + 20) }); },
  onSlide(e) { this.setData({ slide: e.detail.current, slideSource: e.detail.source }); },
  onTick(e) { this.setData({ tick: e.detail.current, tickSource: e.detail.source }); }
});
