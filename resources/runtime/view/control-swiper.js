function showSwiperItem(el, index, animated) {
  const parts = el.__qvParts;
  const count = parts.track.children.length;
  const current = count === 0 ? 0 : Math.min(Math.max(0, index), count - 1);
  parts.current = current;
  parts.track.style.transition = animated ? 'transform ' + parts.duration + 'ms ease' : 'none';
  parts.track.style.transform = 'translateX(' + (-100 * current) + '%)';
  Array.from(parts.track.children).forEach(function (slide, i) {
    slide.setAttribute('role', 'group');
    slide.setAttribute('aria-roledescription', 'slide');
    slide.setAttribute('aria-label', (i + 1) + ' of ' + count);
    // Only the slide on screen is read and reached with Tab.
    slide.inert = i !== current;
  });
  Array.from(parts.dots.children).forEach(function (dot, i) {
    dot.classList.toggle('qv-swiper-dot-active', i === current);
    dot.style.backgroundColor = i === current ? parts.activeColor : parts.color;
  });
  return current;
}

function moveSwiper(el, step, source) {
  const parts = el.__qvParts;
  const count = parts.track.children.length;
  if (count === 0) return;
  let next = parts.current + step;
  if (parts.circular) next = (next + count) % count;
  next = Math.min(Math.max(0, next), count - 1);
  const before = parts.current;
  showSwiperItem(el, next, true);
  if (next !== before) fire(el.__qv, 'change', { current: next, source: source });
}

CONTROLS.swiper = {
  create: function (el, vnode, doc) {
    const track = addPart(doc, el, 'div', 'qv-swiper-track');
    const dots = addPart(doc, el, 'div', 'qv-swiper-dots');
    // The dots repeat what each slide's label says.
    dots.setAttribute('aria-hidden', 'true');
    // The live region tells which slide came, unless it moves by itself.
    track.setAttribute('aria-live', 'polite');
    el.__qvContent = track;
    el.__qvParts = { track: track, dots: dots, current: 0, timer: null, duration: 500 };
    let width = 0;
    let horizontal = null;
    trackDrag(el, {
      start: function () {
        width = el.getBoundingClientRect().width || 1;
        horizontal = null;
        clearInterval(el.__qvParts.timer);
        return true;
      },
      move: function (dx, dy, event) {
        if (horizontal === null && (Math.abs(dx) > 4 || Math.abs(dy) > 4)) horizontal = Math.abs(dx) > Math.abs(dy);
        if (!horizontal) return;
        if (event.cancelable) event.preventDefault();
        const parts = el.__qvParts;
        track.style.transition = 'none';
        track.style.transform = 'translateX(calc(' + (-100 * parts.current) + '% + ' + dx + 'px))';
      },
      end: function (dx) {
        if (horizontal) {
          swallowNextClick();
          if (Math.abs(dx) > width / 5) moveSwiper(el, dx < 0 ? 1 : -1, 'touch');
          else showSwiperItem(el, el.__qvParts.current, true);
        }
        CONTROLS.swiper.autoplay(el);
      }
    });
    el.addEventListener('keydown', function (event) {
      if (event.target !== el) return;
      const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
      if (!step) return;
      event.preventDefault();
      moveSwiper(el, step, 'touch');
    });
  },
  autoplay: function (el) {
    const parts = el.__qvParts;
    clearInterval(parts.timer);
    parts.timer = null;
    if (parts.autoplay) {
      parts.timer = setInterval(function () {
        if (!el.isConnected) {
          clearInterval(parts.timer);
          return;
        }
        moveSwiper(el, 1, 'autoplay');
      }, parts.interval);
    }
  },
  update: function (el, vnode, old, doc) {
    const opts = vnode.opts || {};
    const parts = el.__qvParts;
    const count = parts.track.children.length;
    parts.circular = isTrue(opts.circular);
    parts.duration = numberOpt(opts, 'duration', 500);
    parts.color = opts.indicatorColor || '';
    parts.activeColor = opts.indicatorActiveColor || '';
    parts.dots.hidden = !isTrue(opts.indicatorDots);
    while (parts.dots.children.length < count) parts.dots.appendChild(doc.createElement('span')).className = 'qv-swiper-dot';
    while (parts.dots.children.length > count) parts.dots.removeChild(parts.dots.lastChild);
    const wanted = numberOpt(opts, 'current', 0);
    const moved = !old || (old.opts || {}).current !== opts.current;
    showSwiperItem(el, moved ? wanted : parts.current, Boolean(old) && moved);
    const autoplay = isTrue(opts.autoplay);
    const interval = numberOpt(opts, 'interval', 5000);
    if (autoplay !== Boolean(parts.autoplay) || interval !== parts.interval) {
      parts.autoplay = autoplay;
      parts.interval = Math.max(100, interval);
      parts.track.setAttribute('aria-live', autoplay ? 'off' : 'polite');
      CONTROLS.swiper.autoplay(el);
    }
  },
  release: function (el) {
    if (el.__qvParts) clearInterval(el.__qvParts.timer);
  }
};
