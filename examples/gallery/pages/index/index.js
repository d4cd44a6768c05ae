Page({
  data: {
    sections: [
      { url: '/pages/components/components', title: 'Custom components', note: 'properties, events, slots, observers' },
      { url: '/pages/templates/templates', title: 'Templates', note: 'import, include, template is' },
      { url: '/pages/form/form', title: 'Form', note: 'input, textarea, checkbox, radio, label, submit' },
      { url: '/pages/controls/controls', title: 'Controls', note: 'picker, slider, progress, swiper' },
      { url: '/pages/richtext/richtext', title: 'Rich text', note: 'HTML through an allow-list' },
      { url: '/pages/list/list', title: 'Long list', note: 'pull to refresh, load more, scroll' }
    ]
  }
});
