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
// Returns whether the bar is shown. The bar is a tab list: Tab reaches the
// selected tab, the arrow keys, Home and End move between the tabs, and
// Enter or Space opens one.
function drawTabBar(h, el, props) {
  const bar = props.bar || {};
  const list = Array.isArray(bar.list) ? bar.list : [];
  const shown = list.length > 0 && props.index >= 0;
  const doc = el.ownerDocument;
  const hadFocus = Boolean(doc && el.contains(doc.activeElement));
  render(el, []);
  if (!shown) return false;
  el.setAttribute('role', 'tablist');
  el.style.backgroundColor = bar.backgroundColor || '';
  el.classList.toggle('tabbar-border-white', bar.borderStyle === 'white');
  const tabs = list.map(function (item, i) {
    const selected = i === props.index;
    const icon = selected ? (item.selectedIconPath || item.iconPath) : item.iconPath;
    return h('button', {
      class: 'tabbar-item' + (selected ? ' tabbar-item-selected' : ''),
      role: 'tab', 'aria-selected': String(selected), tabindex: selected ? '0' : '-1',
      style: { color: (selected ? bar.selectedColor : bar.color) || '' },
      on: {
        click: function () { if (!selected) props.onSelect(item); },
        keydown: function (event) { moveBetweenTabs(tabs, i, event); }
      }
    },
    icon && h('img', { class: 'tabbar-icon', src: icon, alt: '' }),
    h('span', { class: 'tabbar-text', text: item.text || '' }));
  });
  render(el, tabs);
  // A tab chosen from the keyboard is drawn anew; focus stays on the bar.
  if (hadFocus) tabs[props.index].focus();
  return true;
}

function moveBetweenTabs(tabs, at, event) {
  const last = tabs.length - 1;
  const to = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0, End: last }[event.key];
  if (to === undefined) return;
  event.preventDefault();
  tabs[to < 0 ? last : to > last ? 0 : to].focus();
}
