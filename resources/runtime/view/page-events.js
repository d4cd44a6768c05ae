// Page events: scrolling, reaching the bottom, pulling down to refresh.

// The page's window settings, the app's completed by the page's own.
function pageWindow() {
  const app = appConfig();
  if (!app) return (root.__qvConfig && root.__qvConfig.window) || {};
  const shared = app.window || {};
  const own = (shared.pages && shared.pages['/' + pagePath()]) || {};
  return Object.assign({}, shared, own);
}

// Follows one drag by touch or mouse: start(x, y) says whether to follow
// it, then move(dx, dy, event) and end(dx, dy).
function trackDrag(el, handlers) {
  const doc = root.document;
  let origin = null;
  function begin(x, y, event) {
    if (handlers.start(x, y, event) === false) return false;
    origin = { x: x, y: y, dx: 0, dy: 0 };
    return true;
  }
  function move(x, y, event) {
    if (!origin) return;
    origin.dx = x - origin.x;
    origin.dy = y - origin.y;
    handlers.move(origin.dx, origin.dy, event);
  }
  function finish() {
    if (!origin) return;
    const done = origin;
    origin = null;
    handlers.end(done.dx, done.dy);
  }
  el.addEventListener('touchstart', function (e) {
    if (e.touches.length === 1) begin(e.touches[0].clientX, e.touches[0].clientY, e);
  }, { passive: true });
  el.addEventListener('touchmove', function (e) {
    if (origin && e.touches.length === 1) move(e.touches[0].clientX, e.touches[0].clientY, e);
  }, { passive: false });
  el.addEventListener('touchend', finish);
  el.addEventListener('touchcancel', finish);
  el.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !begin(e.clientX, e.clientY, e)) return;
    const onMove = function (m) { move(m.clientX, m.clientY, m); };
    const onUp = function () {
      doc.removeEventListener('mousemove', onMove);
      doc.removeEventListener('mouseup', onUp);
      finish();
    };
    doc.addEventListener('mousemove', onMove);
    doc.addEventListener('mouseup', onUp);
  });
}

// A drag that moved the pointer is no tap: the click that ends it is
// swallowed before it reaches the page.
function swallowNextClick() {
  const doc = root.document;
  const swallow = function (e) {
    e.stopPropagation();
    e.preventDefault();
  };
  doc.addEventListener('click', swallow, { capture: true, once: true });
  setTimeout(function () { doc.removeEventListener('click', swallow, { capture: true }); }, 0);
}

const PULL_TRIGGER = 50;
const PULL_MAX = 90;

// The page's pull-down refresh, when its window enables it (made at boot,
// started and stopped by the service's calls).
const pullDownRefresh = { control: null };

function createPullDownRefresh(doc, page, onRefresh) {
  const win = pageWindow();
  const indicator = doc.createElement('div');
  indicator.className = 'qv-pull-refresh' + (win.backgroundTextStyle === 'light' ? ' qv-pull-refresh-light' : '');
  indicator.style.backgroundColor = win.backgroundColor || '';
  for (let i = 0; i < 3; i++) indicator.appendChild(doc.createElement('span')).className = 'qv-pull-dot';
  doc.body.insertBefore(indicator, doc.body.firstChild);
  let offset = 0;
  let refreshing = false;
  function place(px, animated) {
    offset = px;
    const transition = animated ? 'transform 0.25s, height 0.25s' : 'none';
    page.style.transition = transition;
    indicator.style.transition = transition;
    page.style.transform = px ? 'translateY(' + px + 'px)' : '';
    indicator.style.height = px + 'px';
    indicator.classList.toggle('qv-pull-refresh-ready', px >= PULL_TRIGGER);
  }
  function start() {
    if (refreshing) return;
    refreshing = true;
    indicator.classList.add('qv-pull-refresh-running');
    place(PULL_TRIGGER, true);
    onRefresh();
  }
  // Controls that are dragged themselves keep their drags.
  const ownDrag = function (event) {
    const path = event.composedPath ? event.composedPath() : [event.target];
    return path.some(function (el) {
      return el.classList && (el.classList.contains('qv-slider') || el.classList.contains('qv-swiper') ||
        el.classList.contains('qv-picker-sheet') || el.classList.contains('qv-scroll-view'));
    });
  };
  trackDrag(doc, {
    start: function (x, y, event) { return !refreshing && scrollTop() <= 0 && !ownDrag(event); },
    move: function (dx, dy, event) {
      if (dy <= 0) {
        if (offset) place(0, false);
        return;
      }
      if (event.cancelable) event.preventDefault();
      if (!offset) {
        // A mouse pull is no text selection.
        doc.body.style.userSelect = 'none';
        if (doc.getSelection) doc.getSelection().removeAllRanges();
      }
      place(Math.min(dy * 0.5, PULL_MAX), false);
    },
    end: function (dx, dy) {
      doc.body.style.userSelect = '';
      if (dy > 8) swallowNextClick();
      if (offset >= PULL_TRIGGER) start();
      else place(0, true);
    }
  });
  return {
    start: start,
    stop: function () {
      refreshing = false;
      indicator.classList.remove('qv-pull-refresh-running');
      place(0, true);
    }
  };
}

/**
 * Reports the scroll position once a frame while the page scrolls.
 * @param {function()} afterLayout runs in the same frame, after layout
 */
function watchScrolling(afterLayout) {
  let queued = false;
  root.addEventListener('scroll', function () {
    if (queued) return;
    queued = true;
    root.requestAnimationFrame(function () {
      queued = false;
      send({ sdkName: MESSAGES.viewPageScroll, scrollTop: scrollTop() });
      afterLayout();
    });
  }, { passive: true });
}

/**
 * Tells the service when the end of the page comes within
 * onReachBottomDistance of the view's bottom, however it gets there (a
 * wheel, the End key, pageScrollTo, touch): from where an element after the
 * page is, looked at when an IntersectionObserver sees it come or go and
 * after every scroll. It fires once for an end, and again once the end has
 * been out of view or has moved down (the page grew).
 * @param {Document} doc
 * @param {Element} page the page's root element
 * @returns {function()} looks again
 */
function watchReachBottom(doc, page) {
  const wanted = Number(pageWindow().onReachBottomDistance);
  const distance = isFinite(wanted) && wanted >= 0 ? wanted : 50;
  const end = doc.createElement('div');
  end.setAttribute('aria-hidden', 'true');
  page.parentNode.insertBefore(end, page.nextSibling);
  let firedAt = null; // where the end was when it last fired
  function look() {
    const top = end.getBoundingClientRect().top;
    if (top > root.innerHeight + distance) {
      firedAt = null;
      return;
    }
    // A page that does not scroll has no bottom to reach.
    if (doc.documentElement.scrollHeight <= root.innerHeight) return;
    const at = top + scrollTop();
    if (firedAt !== null && at <= firedAt) return;
    firedAt = at;
    send({ sdkName: MESSAGES.viewReachBottom });
  }
  if (typeof root.IntersectionObserver === 'function') {
    new root.IntersectionObserver(look, { rootMargin: '0px 0px ' + distance + 'px 0px' }).observe(end);
  }
  return look;
}
