// Main script of the app shell page: starts the service frame, opens pages as
// view frames and keeps their stack, draws the navigation bar, the tab bar and
// the interface components (toast, loading, modal dialog, action sheet), and
// routes every message between the service frame and the view frames.
//
// The pure parts (page URLs, titles, tab lookup) are exported for node as well.
(function (root) {
  'use strict';

  // ---------------------------------------------------------------------------
  // Page URLs: "/pages/detail/detail?id=3", or relative to the current page.

  function parseQuery(text) {
    const query = {};
    for (const pair of String(text || '').split('&')) {
      if (pair === '') continue;
      const eq = pair.indexOf('=');
      const name = eq < 0 ? pair : pair.slice(0, eq);
      const value = eq < 0 ? '' : pair.slice(eq + 1);
      try {
        query[decodeURIComponent(name.replace(/\+/g, ' '))] = decodeURIComponent(value.replace(/\+/g, ' '));
      } catch (e) {
        query[name] = value;
      }
    }
    return query;
  }

  function resolvePageUrl(url, fromPath) {
    const text = String(url || '');
    const q = text.indexOf('?');
    let path = q < 0 ? text : text.slice(0, q);
    const query = parseQuery(q < 0 ? '' : text.slice(q + 1));
    const parts = path.startsWith('/') ? [] : String(fromPath || '').split('/').slice(0, -1);
    for (const part of path.split('/')) {
      if (part === '..') parts.pop();
      else if (part !== '.' && part !== '') parts.push(part);
    }
    path = parts.join('/').replace(/\.(qvml|html)$/, '');
    return { path: path, query: query };
  }

  function windowOf(config, path) {
    const win = (config && config.window) || {};
    const own = (win.pages && win.pages[path]) || {};
    return Object.assign({}, win, own);
  }

  function tabIndexOf(config, path) {
    const list = (config && config.tabBar && Array.isArray(config.tabBar.list)) ? config.tabBar.list : [];
    return list.findIndex(function (item) { return item && item.pagePath === path; });
  }

  // ---------------------------------------------------------------------------
  // The page stack: which pages are open, in what order, and what a
  // navigation opens and closes. Tab pages stay open while another tab is
  // shown; every other page lives only while it is on the stack.
  //
  // options: isPage(path), isTab(path), maxDepth.

  function createPageStack(options) {
    let nextId = 1;
    let stack = [];
    const tabPages = new Map(); // path -> entry

    function top() { return stack[stack.length - 1] || null; }

    function open(target) {
      const entry = { id: nextId++, path: target.path, query: target.query || {} };
      if (options.isTab(entry.path)) tabPages.set(entry.path, entry);
      return entry;
    }

    // Returns {previous, current, opened, closed}; throws, changing nothing,
    // when the navigation is not allowed.
    function apply(openType, target, delta) {
      const previous = top();
      const closed = [];
      let opened = null;
      const close = function (entry) {
        closed.push(entry);
        if (tabPages.get(entry.path) === entry) tabPages.delete(entry.path);
      };
      if (openType === 'navigateBack') {
        const count = Math.min(Math.max(1, Math.floor(Number(delta)) || 1), stack.length - 1);
        if (count <= 0) throw new Error('navigateBack: already at the first page');
        for (let i = 0; i < count; i++) close(stack.pop());
        return { previous: previous, current: top(), opened: null, closed: closed };
      }
      if (!target || !options.isPage(target.path)) {
        throw new Error(openType + ': "' + (target ? target.path : '') + '" is not a page of this app');
      }
      const isTab = options.isTab(target.path);
      if ((openType === 'navigateTo' || openType === 'redirectTo') && isTab) {
        throw new Error(openType + ': "' + target.path + '" is a tab page; use switchTab');
      }
      if (openType === 'switchTab' && !isTab) {
        throw new Error('switchTab: "' + target.path + '" is not a tab page');
      }
      switch (openType) {
        case 'navigateTo':
          if (stack.length >= options.maxDepth) {
            throw new Error('navigateTo: the page stack is full (' + options.maxDepth + ' pages)');
          }
          opened = open(target);
          stack.push(opened);
          break;
        case 'redirectTo':
          if (previous) close(stack.pop());
          opened = open(target);
          stack.push(opened);
          break;
        case 'switchTab': {
          while (stack.length > 0 && !options.isTab(top().path)) close(stack.pop());
          let entry = tabPages.get(target.path);
          if (!entry) entry = opened = open(target);
          stack = [entry];
          break;
        }
        case 'reLaunch':
        case 'appLaunch': {
          const all = new Set(stack.concat(Array.from(tabPages.values())));
          all.forEach(close);
          opened = open(target);
          stack = [opened];
          break;
        }
        default:
          throw new Error('unknown navigation "' + openType + '"');
      }
      return { previous: previous, current: top(), opened: opened, closed: closed };
    }

    return {
      apply: apply,
      top: top,
      depth: function () { return stack.length; },
      // Every open page, shown or not.
      entries: function () {
        return Array.from(new Set(stack.concat(Array.from(tabPages.values()))));
      }
    };
  }

  // ---------------------------------------------------------------------------
  // The shell in the browser.

  function boot() {
    const doc = root.document;
    const config = root.__qvConfig__ || {};
    // Every frame is served from the shell's own origin; a host scheme without
    // one ("null") can only be posted to with "*".
    const targetOrigin = root.location.origin && root.location.origin !== 'null' ? root.location.origin : '*';
    const pages = Array.isArray(config.pages) ? config.pages.filter(function (p) { return typeof p === 'string'; }) : [];
    const rootPath = root.__root__ || pages[0] || '';
    const settings = (config.projectConfig && config.projectConfig.Setting) || {};
    const maxDepth = Number(settings.MaxWebviewDepth) || 5;
    const tabList = (config.tabBar && Array.isArray(config.tabBar.list)) ? config.tabBar.list : [];

    const headEl = doc.querySelector('.head') || doc.body.appendChild(doc.createElement('div'));
    const scrollEl = doc.querySelector('.scrollable') || doc.body.appendChild(doc.createElement('div'));
    const tabEl = doc.querySelector('.tabbar-root') || doc.body.appendChild(doc.createElement('div'));
    const appEl = doc.getElementById('app') || doc.body.appendChild(doc.createElement('div'));
    if (tabEl.classList.contains('tabbar-root-top')) doc.body.classList.add('tabbar-at-top');

    const isPage = function (path) { return pages.indexOf(path) >= 0; };
    const pageStack = createPageStack({
      isPage: isPage,
      isTab: function (path) { return tabIndexOf(config, path) >= 0; },
      maxDepth: maxDepth
    });
    const frames = new Map(); // viewId -> {frame, ready, queue}
    const titles = new Map(); // viewId -> title set by the app
    let serviceReady = false;
    const serviceQueue = [];

    // -- service frame --------------------------------------------------------
    const serviceFrame = doc.createElement('iframe');
    serviceFrame.className = 'service-frame';
    serviceFrame.src = '/appservice';
    serviceFrame.setAttribute('aria-hidden', 'true');
    doc.body.appendChild(serviceFrame);

    function toService(message) {
      if (serviceReady) serviceFrame.contentWindow.postMessage(message, targetOrigin);
      else serviceQueue.push(message);
    }

    function systemInfo() {
      return {
        screenWidth: root.innerWidth, screenHeight: root.innerHeight,
        windowWidth: scrollEl.clientWidth, windowHeight: scrollEl.clientHeight,
        pixelRatio: root.devicePixelRatio || 1
      };
    }

    // -- views ---------------------------------------------------------------
    function toView(entry, message) {
      const view = frames.get(entry.id);
      if (!view) return;
      if (view.ready) view.frame.contentWindow.postMessage(message, targetOrigin);
      else view.queue.push(message);
    }

    function openFrame(entry, openType) {
      const frame = doc.createElement('iframe');
      frame.name = 'view-' + entry.id;
      frame.className = 'view-frame';
      frame.src = '/app/' + entry.path + '.qvml';
      frames.set(entry.id, { frame: frame, ready: false, queue: [] });
      scrollEl.appendChild(frame);
      toService({ sdkName: 'pageCreate', viewId: entry.id, path: entry.path, query: entry.query, openType: openType });
    }

    function closeFrame(entry) {
      toService({ sdkName: 'pageUnload', viewId: entry.id });
      const view = frames.get(entry.id);
      if (view && view.frame.parentNode) view.frame.parentNode.removeChild(view.frame);
      frames.delete(entry.id);
      titles.delete(entry.id);
    }

    function top() { return pageStack.top(); }

    // Carries a navigation out: frames of closed pages go, a new page gets its
    // frame, the new top page is shown; a page that stays open but leaves the
    // top gets onHide, one that comes back to it onShow.
    function navigate(openType, url, delta, fromPath) {
      const target = openType === 'navigateBack' ? null
        : resolvePageUrl(url, fromPath || (top() && top().path));
      const change = pageStack.apply(openType, target, delta);
      change.closed.forEach(closeFrame);
      if (change.opened) openFrame(change.opened, openType);
      const current = change.current;
      frames.forEach(function (view, id) {
        view.frame.classList.toggle('view-frame-active', id === current.id);
      });
      const previousStaysOpen = change.previous && change.closed.indexOf(change.previous) < 0;
      if (previousStaysOpen && change.previous !== current) {
        toService({ sdkName: 'pageHide', viewId: change.previous.id });
      }
      if (current !== change.previous && current !== change.opened) {
        toService({ sdkName: 'pageShow', viewId: current.id });
      }
      drawHead();
      drawTabBar();
    }

    // -- navigation bar and tab bar ---------------------------------------
    function drawHead() {
      const current = top();
      const win = windowOf(config, current.path);
      const title = titles.has(current.id) ? titles.get(current.id) : (win.navigationBarTitleText || '');
      headEl.textContent = '';
      headEl.style.backgroundColor = win.navigationBarBackgroundColor || '#fff';
      headEl.classList.toggle('head-white', win.navigationBarTextStyle === 'white');
      if (pageStack.depth() > 1) {
        const back = doc.createElement('button');
        back.className = 'head-back';
        back.setAttribute('aria-label', 'Back');
        back.addEventListener('click', function () { runSafely(function () { navigate('navigateBack', '', 1); }); });
        headEl.appendChild(back);
      }
      const titleEl = doc.createElement('div');
      titleEl.className = 'head-title';
      titleEl.textContent = title;
      headEl.appendChild(titleEl);
    }

    function drawTabBar() {
      const index = tabIndexOf(config, top().path);
      tabEl.textContent = '';
      const shown = tabList.length > 0 && index >= 0;
      doc.body.classList.toggle('has-tabbar', shown);
      if (!shown) return;
      const bar = config.tabBar;
      tabEl.style.backgroundColor = bar.backgroundColor || '#fff';
      tabEl.classList.toggle('tabbar-border-white', bar.borderStyle === 'white');
      tabList.forEach(function (item, i) {
        const selected = i === index;
        const button = doc.createElement('button');
        button.className = 'tabbar-item' + (selected ? ' tabbar-item-selected' : '');
        button.style.color = selected ? (bar.selectedColor || '#3cc51f') : (bar.color || '#7a7e83');
        const icon = selected ? (item.selectedIconPath || item.iconPath) : item.iconPath;
        if (icon && bar.position !== 'top') {
          const img = doc.createElement('img');
          img.className = 'tabbar-icon';
          img.src = icon;
          img.alt = '';
          button.appendChild(img);
        }
        const label = doc.createElement('span');
        label.className = 'tabbar-text';
        label.textContent = item.text || '';
        button.appendChild(label);
        button.addEventListener('click', function () {
          if (!selected) runSafely(function () { navigate('switchTab', '/' + item.pagePath); });
        });
        tabEl.appendChild(button);
      });
    }

    // -- interface components ------------------------------------------------
    let toastTimer = null;

    function showToast(args, loading) {
      hideToast();
      const mask = doc.createElement('div');
      mask.className = 'qv-toast-mask' + (loading ? ' qv-toast-mask-blocking' : '');
      const box = doc.createElement('div');
      box.className = 'qv-toast' + (args.icon === 'none' && !loading ? ' qv-toast-text' : '');
      if (loading || args.icon === 'loading') {
        box.appendChild(Object.assign(doc.createElement('i'), { className: 'qv-toast-icon qv-loading' }));
      } else if (args.icon !== 'none') {
        box.appendChild(Object.assign(doc.createElement('i'), { className: 'qv-toast-icon qv-icon-success-no-circle' }));
      }
      box.appendChild(Object.assign(doc.createElement('p'), { className: 'qv-toast-content', textContent: args.title || '' }));
      mask.appendChild(box);
      mask.dataset.kind = loading ? 'loading' : 'toast';
      appEl.appendChild(mask);
      if (!loading) toastTimer = setTimeout(hideToast, Number(args.duration) || 1500);
    }

    function hideToast(kind) {
      clearTimeout(toastTimer);
      for (const el of appEl.querySelectorAll('.qv-toast-mask')) {
        if (!kind || el.dataset.kind === kind) el.remove();
      }
    }

    function showModal(args) {
      return new Promise(function (resolve) {
        const mask = doc.createElement('div');
        mask.className = 'qv-mask';
        const dialog = doc.createElement('div');
        dialog.className = 'qv-modal';
        dialog.setAttribute('role', 'dialog');
        if (args.title) dialog.appendChild(Object.assign(doc.createElement('div'), { className: 'qv-modal-title', textContent: args.title }));
        dialog.appendChild(Object.assign(doc.createElement('div'), { className: 'qv-modal-content', textContent: args.content || '' }));
        const buttons = doc.createElement('div');
        buttons.className = 'qv-modal-buttons';
        function close(confirm) {
          mask.remove();
          dialog.remove();
          resolve({ confirm: confirm, cancel: !confirm });
        }
        if (args.showCancel !== false) {
          const cancel = Object.assign(doc.createElement('button'), { className: 'qv-modal-button qv-modal-cancel', textContent: args.cancelText || 'Cancel' });
          cancel.addEventListener('click', function () { close(false); });
          buttons.appendChild(cancel);
        }
        const ok = Object.assign(doc.createElement('button'), { className: 'qv-modal-button qv-modal-confirm', textContent: args.confirmText || 'OK' });
        ok.addEventListener('click', function () { close(true); });
        buttons.appendChild(ok);
        dialog.appendChild(buttons);
        appEl.appendChild(mask);
        appEl.appendChild(dialog);
      });
    }

    function showActionSheet(args) {
      const items = Array.isArray(args.itemList) ? args.itemList : [];
      if (items.length === 0 || items.length > 6) {
        return Promise.reject(new Error('showActionSheet: itemList must hold 1 to 6 entries'));
      }
      return new Promise(function (resolve, reject) {
        const mask = doc.createElement('div');
        mask.className = 'qv-mask';
        const sheet = doc.createElement('div');
        sheet.className = 'qv-actionsheet';
        function close() { mask.remove(); sheet.remove(); }
        items.forEach(function (text, i) {
          const item = Object.assign(doc.createElement('button'), { className: 'qv-actionsheet-item', textContent: String(text) });
          item.addEventListener('click', function () { close(); resolve({ tapIndex: i }); });
          sheet.appendChild(item);
        });
        const cancel = Object.assign(doc.createElement('button'), { className: 'qv-actionsheet-item qv-actionsheet-cancel', textContent: 'Cancel' });
        function cancelled() { close(); reject(new Error('showActionSheet: cancelled')); }
        cancel.addEventListener('click', cancelled);
        mask.addEventListener('click', cancelled);
        sheet.appendChild(cancel);
        appEl.appendChild(mask);
        appEl.appendChild(sheet);
      });
    }

    let recording = null;

    const shellApis = {
      navigateTo: function (a) { navigate('navigateTo', a.url); },
      redirectTo: function (a) { navigate('redirectTo', a.url); },
      switchTab: function (a) { navigate('switchTab', a.url); },
      reLaunch: function (a) { navigate('reLaunch', a.url); },
      navigateBack: function (a) { navigate('navigateBack', '', a.delta); },
      showToast: function (a) { showToast(a, false); },
      hideToast: function () { hideToast('toast'); },
      showLoading: function (a) { showToast(a, true); },
      hideLoading: function () { hideToast('loading'); },
      showModal: showModal,
      showActionSheet: showActionSheet,
      setNavigationBarTitle: function (a) {
        titles.set(top().id, String(a.title));
        drawHead();
      },
      startRecord: function () {
        if (!root.QvRecorder) throw new Error('startRecord: recording is not available in this browser');
        if (recording) throw new Error('startRecord: a recording is already running');
        recording = root.QvRecorder.start();
        return recording.then(function () { return {}; }, function (error) {
          recording = null;
          throw new Error('startRecord: ' + error.message);
        });
      },
      stopRecord: function () {
        if (!recording) throw new Error('stopRecord: no recording is running');
        const running = recording;
        recording = null;
        return running.then(function (recorder) { return recorder.stop(); });
      }
    };

    function runSafely(fn) {
      try {
        fn();
      } catch (error) {
        console.error('[qv shell] ' + error.message);
      }
    }

    function invokeApi(message) {
      const fn = shellApis[message.api];
      Promise.resolve().then(function () {
        if (!fn) throw new Error('unknown API "' + message.api + '"');
        return fn(message.args || {});
      }).then(function (result) {
        toService({ sdkName: 'apiResult', callbackId: message.callbackId, ok: true, result: result === undefined ? {} : result });
      }, function (error) {
        toService({ sdkName: 'apiResult', callbackId: message.callbackId, ok: false, error: error.message });
      });
    }

    function entryOfWindow(source) {
      for (const entry of pageStack.entries()) {
        const view = frames.get(entry.id);
        if (view && view.frame.contentWindow === source) return entry;
      }
      return null;
    }

    function entryById(id) {
      return pageStack.entries().find(function (entry) { return entry.id === id; }) || null;
    }

    root.addEventListener('message', function (event) {
      const message = event.data;
      if (!message || typeof message.sdkName !== 'string') return;
      if (event.source === serviceFrame.contentWindow) {
        fromService(message);
        return;
      }
      const entry = entryOfWindow(event.source);
      if (entry) fromView(entry, message);
    });

    function fromService(message) {
      switch (message.sdkName) {
        case 'APP_SERVICE_COMPLETE': {
          if (serviceReady) return;
          serviceReady = true;
          const launch = { sdkName: 'appLaunch', path: rootPath, query: {}, systemInfo: systemInfo() };
          serviceFrame.contentWindow.postMessage(launch, targetOrigin);
          serviceQueue.splice(0).forEach(function (m) { serviceFrame.contentWindow.postMessage(m, targetOrigin); });
          break;
        }
        case 'setData': {
          const entry = entryById(message.viewId);
          if (entry) toView(entry, { sdkName: 'setData', patch: message.patch, reset: message.reset });
          break;
        }
        case 'invokeApi':
          invokeApi(message);
          break;
      }
    }

    function fromView(entry, message) {
      switch (message.sdkName) {
        case 'viewReady': {
          const view = frames.get(entry.id);
          view.ready = true;
          view.queue.splice(0).forEach(function (m) { view.frame.contentWindow.postMessage(m, targetOrigin); });
          break;
        }
        case 'viewRendered':
          toService({ sdkName: 'pageReady', viewId: entry.id });
          break;
        case 'viewEvent':
          toService({ sdkName: 'viewEvent', viewId: entry.id, handler: message.handler, event: message.event });
          break;
        case 'viewNavigate': {
          const types = { navigate: 'navigateTo', redirect: 'redirectTo', switchTab: 'switchTab', reLaunch: 'reLaunch', navigateBack: 'navigateBack' };
          runSafely(function () { navigate(types[message.openType] || 'navigateTo', message.url, message.delta, entry.path); });
          break;
        }
      }
    }

    root.addEventListener('resize', function () {
      toService({ sdkName: 'systemInfo', systemInfo: systemInfo() });
    });

    if (!isPage(rootPath)) {
      headEl.textContent = 'This app names no page to start with (entryPagePath or pages in app.json).';
      return;
    }
    navigate('appLaunch', '/' + rootPath);
    root.__qvShell__ = { navigate: navigate, pages: pageStack.entries };
  }

  const api = {
    parseQuery: parseQuery, resolvePageUrl: resolvePageUrl, windowOf: windowOf,
    tabIndexOf: tabIndexOf, createPageStack: createPageStack
  };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  if (root.document && root.__qvConfig__ !== undefined) boot();
})(typeof window !== 'undefined' ? window : globalThis);
