// Main script of the app shell page: starts the service frame, opens pages as
// view frames and keeps their stack, draws the navigation bar, the tab bar and
// the interface components (toast, loading, modal dialog, action sheet), and
// routes every message between the service frame and the view frames.
//
// Each concern is a plain function of its own; boot() ties them together. The
// pure parts (page URLs, windows, tab lookup, the page stack) and the drawing
// functions are exported for node as well.

// ---------------------------------------------------------------------------
// The shell in the browser: reads the app's settings, and ties the page
// stack, the frames, the bars, the overlays, the APIs and the routes
// together.

function runSafely(fn) {
  try {
    fn();
  } catch (error) {
    console.error('[qv shell] ' + error.message);
  }
}

function boot() {
  const doc = root.document;
  const h = elementFactory(doc);
  const config = root.__qvConfig__ || {};
  // Every frame is served from the shell's own origin; a host scheme without
  // one ("null") can only be posted to with "*".
  const targetOrigin = root.location.origin && root.location.origin !== 'null' ? root.location.origin : '*';
  const pages = Array.isArray(config.pages) ? config.pages.filter(function (p) { return typeof p === 'string'; }) : [];
  const rootPath = root.__root__ || pages[0] || '';
  const settings = (config.projectConfig && config.projectConfig.Setting) || {};

  const headEl = doc.querySelector('.head') || doc.body.appendChild(h('div'));
  const scrollEl = doc.querySelector('.scrollable') || doc.body.appendChild(h('div'));
  const tabEl = doc.querySelector('.tabbar-root') || doc.body.appendChild(h('div'));
  const appEl = doc.getElementById('app') || doc.body.appendChild(h('div'));
  if (tabEl.classList.contains('tabbar-root-top')) doc.body.classList.add('tabbar-at-top');

  const isPage = function (path) { return pages.indexOf(path) >= 0; };
  const pageStack = createPageStack({
    isPage: isPage,
    isTab: function (path) { return tabIndexOf(config, path) >= 0; },
    maxDepth: Number(settings.MaxWebviewDepth) || 5
  });
  const frames = createFrames(h, { body: doc.body, viewParent: scrollEl, targetOrigin: targetOrigin });
  const overlays = createOverlays(h, appEl);
  const titles = new Map(); // viewId -> title set by the app

  // What names a page's frame: the title the app set, else the page's own.
  function frameTitle(entry) {
    const given = titles.has(entry.id) ? titles.get(entry.id) : windowOf(config, entry.path).navigationBarTitleText;
    return (typeof given === 'string' && given.replace(/\s+/g, ' ').trim()) || entry.path;
  }
  describeDocument(doc, config, frameTitle({ id: 0, path: rootPath }));

  function systemInfo() {
    return {
      screenWidth: root.innerWidth, screenHeight: root.innerHeight,
      windowWidth: scrollEl.clientWidth, windowHeight: scrollEl.clientHeight,
      pixelRatio: root.devicePixelRatio || 1
    };
  }

  function drawBars() {
    const current = pageStack.top();
    const win = windowOf(config, current.path);
    const title = titles.has(current.id) ? titles.get(current.id) : (win.navigationBarTitleText || '');
    // The tab's title follows the page on top, as the view page sets it
    // when it loads.
    doc.title = title.replace(/\s+/g, ' ').trim() || current.path;
    drawNavigationBar(h, headEl, {
      window: win,
      title: title,
      canGoBack: pageStack.depth() > 1,
      onBack: function () { runSafely(function () { navigate('navigateBack', '', 1); }); }
    });
    const shown = drawTabBar(h, tabEl, {
      bar: config.tabBar,
      index: tabIndexOf(config, current.path),
      onSelect: function (item) { runSafely(function () { navigate('switchTab', '/' + item.pagePath); }); }
    });
    doc.body.classList.toggle('has-tabbar', shown);
  }

  // Carries a navigation out: frames of closed pages go, a new page gets its
  // frame, the new top page is shown; a page that stays open but leaves the
  // top gets onHide, one that comes back to it onShow.
  // restore: the data that the page it opens takes back (see openPages).
  function navigate(openType, url, delta, fromPath, restore) {
    const top = pageStack.top();
    const target = openType === 'navigateBack' ? null : resolvePageUrl(url, fromPath || (top && top.path));
    const change = pageStack.apply(openType, target, delta);
    // First, so that getCurrentPages() is right in every hook that follows.
    frames.toService({ sdkName: MESSAGES.pageStack, viewIds: pageStack.stack().map(function (entry) { return entry.id; }) });
    change.closed.forEach(function (entry) {
      frames.toService({ sdkName: MESSAGES.pageUnload, viewId: entry.id });
      frames.closeView(entry.id);
      titles.delete(entry.id);
    });
    if (change.opened) {
      const entry = change.opened;
      frames.openView(entry, frameTitle(entry));
      const create = { sdkName: MESSAGES.pageCreate, viewId: entry.id, path: entry.path, query: entry.query, openType: openType };
      if (restore !== undefined) create.restore = restore;
      frames.toService(create);
    }
    const current = change.current;
    frames.show(current.id);
    const previousStaysOpen = change.previous && change.closed.indexOf(change.previous) < 0;
    if (previousStaysOpen && change.previous !== current) {
      frames.toService({ sdkName: MESSAGES.pageHide, viewId: change.previous.id });
    }
    if (current !== change.previous && current !== change.opened) {
      frames.toService({ sdkName: MESSAGES.pageShow, viewId: current.id });
    }
    drawBars();
    if (!followingHistory) pageHistory.record(openType, change.closed.length);
  }

  // Set while the shell opens pages that the history already holds.
  let followingHistory = false;
  const pageHistory = createPageHistory(root.history, {
    stack: openStack,
    back: function (delta) { followPages(function () { navigate('navigateBack', '', delta); }); },
    reopen: function (stack) { reopen(stack ? { qvStack: stack } : null, 'reLaunch'); }
  });
  root.addEventListener('popstate', function () { runSafely(pageHistory.moved); });

  function followPages(open) {
    followingHistory = true;
    try {
      open();
    } finally {
      followingHistory = false;
    }
  }

  function entryById(id) {
    return pageStack.entries().find(function (entry) { return entry.id === id; }) || null;
  }

  // A page reloads in a new frame where its old one stood, with its query
  // (the service brings its data back); a page under the top one is hidden
  // again once it has loaded.
  function reloadPage(id) {
    const entry = entryById(id);
    if (!entry) return;
    frames.reopenView(entry, frameTitle(entry));
    frames.toService({ sdkName: MESSAGES.pageReload, viewId: id });
    const top = pageStack.top();
    if (top !== entry) frames.toService({ sdkName: MESSAGES.pageHide, viewId: id });
    frames.show(top.id);
  }

  const hotSwaps = createHotSwapRelay(frames, reloadPage);
  const routes = createMessageRoutes({
    frames: frames,
    apis: createShellApis({
      navigate: navigate,
      overlays: overlays,
      setTitle: function (title) {
        const top = pageStack.top();
        titles.set(top.id, title);
        frames.retitle(top.id, frameTitle(top));
        drawBars();
      },
      recorder: function () { return root.QvRecorder; }
    }),
    entryById: entryById,
    navigate: navigate,
    launchMessage: function () { return { sdkName: MESSAGES.appLaunch, path: rootPath, query: {}, systemInfo: systemInfo() }; },
    runSafely: runSafely,
    hotSwapResult: hotSwaps.answer,
    pagesKept: hotSwaps.kept
  });

  // The shell's own frames are the only senders it listens to: a window of
  // another origin that has got hold of one of them (by navigating it) is
  // not one of them any more.
  const ownOrigin = root.location.origin;
  function onMessage(event) {
    if (event.origin !== ownOrigin) return;
    const message = event.data;
    if (!message || typeof message.sdkName !== 'string') return;
    if (frames.isService(event.source)) {
      routes.fromService(message);
      return;
    }
    const entry = entryById(frames.viewIdOf(event.source));
    if (!entry) return;
    routes.fromView(entry, message);
    // A view page titles the tab with its own page once it has loaded,
    // also one that is no longer on top by then.
    if (message.sdkName === MESSAGES.viewReady) drawBars();
  }
  // What came before this script ran (see the shell page) is heard once
  // the frame it came from is one of the shell's.
  const early = Array.isArray(root.__qvEarlyMessages__) ? root.__qvEarlyMessages__ : [];
  root.__qvEarlyMessages__ = null;
  root.addEventListener('message', onMessage);

  root.addEventListener('resize', function () {
    frames.toService({ sdkName: MESSAGES.systemInfo, systemInfo: systemInfo() });
  });

  // The pages of the stack from its bottom to its top, as {path, query},
  // each with restore, its entry of kept (by view id) when there is one.
  function openStack(kept) {
    return pageStack.stack().map(function (entry) {
      const page = { path: entry.path, query: entry.query };
      if (kept && Object.prototype.hasOwnProperty.call(kept, entry.id)) page.restore = kept[entry.id];
      return page;
    });
  }

  // Opens a stack of pages, the first with openType, and files it in the
  // history entry the tab is at; no pages: the app's first page.
  function openPages(stack, openType) {
    followPages(function () {
      if (stack.length === 0) {
        navigate(openType, '/' + rootPath);
        return;
      }
      navigate(openType, '/' + stack[0].path + queryText(stack[0].query), undefined, undefined, stack[0].restore);
      stack.slice(1).forEach(function (entry) {
        runSafely(function () {
          navigate('navigateTo', '/' + entry.path + queryText(entry.query), undefined, undefined, entry.restore);
        });
      });
    });
    pageHistory.record(openType, 0);
  }

  // The pages the address and the history entry name (a reload, a link).
  function reopen(state, openType) {
    const start = stackToOpen({ hash: root.location.hash, state: state, isPage: isPage });
    if (start.unknown !== null) {
      console.error('[qv shell] the address names "' + start.unknown + '", which is no page of this app; opening its first page');
    }
    openPages(start.stack, openType);
  }

  // Opens the stack of pages that a reload under serve --watch kept, as far
  // as they are still pages of the app, each with the data it had, else
  // what the address names.
  function launch(kept) {
    if (!Array.isArray(kept)) {
      reopen(root.history.state, 'appLaunch');
      return;
    }
    openPages(kept.filter(function (entry) { return entry && typeof entry.path === 'string' && isPage(entry.path); }), 'appLaunch');
  }

  if (!isPage(rootPath)) {
    headEl.textContent = 'This app names no page to start with (entryPagePath or pages in app.json).';
    return;
  }
  launch(root.__qvLaunchStack__);
  early.forEach(onMessage);
  root.__qvShell__ = { navigate: navigate, pages: pageStack.entries, stack: openStack, hotSwap: hotSwaps.start, keep: hotSwaps.keep };
}
