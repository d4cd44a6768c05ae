// The navigation bar and the tab bar.

// props: window (the page's window settings), title, canGoBack, onBack.
function drawNavigationBar(h, el, props) {
  el.style.backgroundColor = props.window.navigationBarBackgroundColor || '';
  el.classList.toggle('head-white', props.window.navigationBarTextStyle === 'white');
  render(el, [
    props.canGoBack && h('button', { class: 'head-back', 'aria-label': 'Back', on: { click: props.onBack } }),
    h('div', { class: 'head-title', text: props.title })
  ]);
}

// props: bar (the app's tabBar), index (the tab on screen, or -1), onSelect(item).
// Returns whether the bar is shown.
function drawTabBar(h, el, props) {
  const bar = props.bar || {};
  const list = Array.isArray(bar.list) ? bar.list : [];
  const shown = list.length > 0 && props.index >= 0;
  render(el, []);
  if (!shown) return false;
  el.style.backgroundColor = bar.backgroundColor || '';
  el.classList.toggle('tabbar-border-white', bar.borderStyle === 'white');
  render(el, list.map(function (item, i) {
    const selected = i === props.index;
    const icon = selected ? (item.selectedIconPath || item.iconPath) : item.iconPath;
    return h('button', {
      class: 'tabbar-item' + (selected ? ' tabbar-item-selected' : ''),
      style: { color: (selected ? bar.selectedColor : bar.color) || '' },
      on: { click: function () { if (!selected) props.onSelect(item); } }
    },
    icon && h('img', { class: 'tabbar-icon', src: icon, alt: '' }),
    h('span', { class: 'tabbar-text', text: item.text || '' }));
  }));
  return true;
}
