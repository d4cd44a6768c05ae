Page({
  data: {
    fruits: [
      { value: 'apple', label: 'Apple', checked: true },
      { value: 'pear', label: 'Pear', checked: false },
      { value: 'plum', label: 'Plum', checked: false }
    ],
    sizes: ['Small', 'Medium', 'Large'],
    note: '',
    noteLength: 0,
    blurred: '',
    chosenFruits: 'apple',
    chosenSize: '',
    submitted: '',
    resets: 0
  },
  onNote(event) {
    this.setData({ note: event.detail.value, noteLength: event.detail.value.length });
  },
  onNoteBlur(event) {
    this.setData({ blurred: 'left the note at ' + event.detail.value.length + ' characters' });
  },
  onFruits(event) {
    this.setData({ chosenFruits: event.detail.value.join(', ') });
  },
  onSize(event) {
    this.setData({ chosenSize: event.detail.value });
  },
  onSubmit(event) {
    this.setData({ submitted: JSON.stringify(event.detail.value) });
  },
  onReset() {
    this.setData({ resets: this.data.resets + 1, submitted: '' });
  }
});
