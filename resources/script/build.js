// Main script of the app shell page: starts the service frame, opens pages as
// view frames and keeps their stack, draws the navigation bar, the tab bar and
// the interface components (toast, loading, modal dialog, action sheet), and
// routes every message between the service frame and the view frames.
//
// Each concern is a plain function of its own; boot() ties them together. The
// pure parts (page URLs, windows, tab lookup, the page stack) and the drawing
// functions are exported for node as well.
(function (root) {
  'use strict';

  // copy "message names" begins: build.js, service.js and view.js hold this text.
  // The name (sdkName) of every message between the frames; docs/runtime.md
  // lists the same names.
  const MESSAGES = Object.freeze({
    // service -> shell
    serviceComplete: 'APP_SERVICE_COMPLETE',
    setData: 'setData', // and shell -> view
    viewCall: 'viewCall', // and shell -> view
    invokeApi: 'invokeApi',
    // shell -> service
    appLaunch: 'appLaunch',
    systemInfo: 'systemInfo',
    pageStack: 'pageStack',
    pageCreate: 'pageCreate',
    pageShow: 'pageShow',
    pageHide: 'pageHide',
    pageReady: 'pageReady',
    pageUnload: 'pageUnload',
    viewEvent: 'viewEvent', // and view -> shell
    apiResult: 'apiResult',
    // view -> shell, passed on to the service with the view's id
    componentCreate: 'componentCreate',
    componentProps: 'componentProps',
    componentReady: 'componentReady',
    componentDetach: 'componentDetach',
    viewCallResult: 'viewCallResult',
    viewPageScroll: 'viewPageScroll',
    viewReachBottom: 'viewReachBottom',
    viewPullDownRefresh: 'viewPullDownRefresh',
    // view -> shell
    viewReady: 'viewReady',
    viewRendered: 'viewRendered',
    viewNavigate: 'viewNavigate'
  });
  // copy "message names" ends

  // copy "safe URL" begins: build.js and view.js hold this text.
  // Whether the runtime may load or follow a URL: relative URLs, http(s), blob
  // URLs and data URLs of images. Schemes that run script (javascript:,
  // vbscript:, data:text/html ...) are refused. Browsers skip blanks and
  // control characters in a scheme, so they are dropped before it is read.
  function isSafeUrl(url) {
    const text = String(url).replace(/[\u0000-\u0020\u007f-\u009f]/g, '');
    const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(text);
    if (!scheme) return true;
    const name = scheme[1].toLowerCase();
    if (name === 'http' || name === 'https' || name === 'blob') return true;
    return name === 'data' && /^data:image\/[a-z0-9.+-]+[;,]/i.test(text);
  }
  // copy "safe URL" ends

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
      // The pages on the stack, bottom first: the page on screen is the last.
      stack: function () { return stack.slice(); },
      // Every open page, shown or not.
      entries: function () {
        return Array.from(new Set(stack.concat(Array.from(tabPages.values()))));
      }
    };
  }

  // ---------------------------------------------------------------------------
  // Elements. Every part of the shell that draws describes its elements with
  // h(tag, props, ...children), in the manner of a small view library: "class"
  // and "text" set the class name and the text, "style" is an object of style
  // properties, "on" an object of event listeners, and every other prop is an
  // attribute. Children are elements or strings; null, undefined and false
  // are left out, so that a part can be drawn or not with &&. Script never
  // enters through an attribute: h refuses event-handler attributes and src
  // or href URLs of a scheme that runs script.

  function elementFactory(doc) {
    return function h(tag, props) {
      const el = doc.createElement(tag);
      const given = props || {};
      for (const name of Object.keys(given)) {
        const value = given[name];
        if (value === undefined || value === null || value === false) continue;
        if (name === 'class') el.className = value;
        else if (name === 'text') el.textContent = value;
        else if (name === 'style') Object.assign(el.style, value);
        else if (name === 'on') Object.keys(value).forEach(function (type) { el.addEventListener(type, value[type]); });
        else if (isAllowedAttribute(tag, name, String(value))) el.setAttribute(name, String(value));
      }
      const children = Array.prototype.slice.call(arguments, 2).flat();
      for (const child of children) {
        if (child === undefined || child === null || child === false) continue;
        el.appendChild(typeof child === 'string' ? doc.createTextNode(child) : child);
      }
      return el;
    };
  }

  // A URL that could run script, which may come from the app's settings, is
  // left out with a message; an event-handler attribute can only be a fault
  // of the shell itself.
  function isAllowedAttribute(tag, name, value) {
    if (/^on/i.test(name)) throw new Error('<' + tag + '>: ' + name + ' is an event-handler attribute; pass listeners in "on"');
    if ((name === 'src' || name === 'href') && !isSafeUrl(value)) {
      console.error('[qv shell] <' + tag + '> ' + name + ' "' + value + '" left out: a URL of this scheme could run script');
      return false;
    }
    return true;
  }

  // Replaces what a container shows.
  function render(container, children) {
    container.textContent = '';
    for (const child of [].concat(children)) {
      if (child) container.appendChild(child);
    }
  }

  // ---------------------------------------------------------------------------
  // The navigation bar and the tab bar.

  // props: window (the page's window settings), title, canGoBack, onBack.
  function drawNavigationBar(h, el, props) {
    el.style.backgroundColor = props.window.navigationBarBackgroundColor || '#fff';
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

  // ---------------------------------------------------------------------------
  // Toast, loading, modal dialog and action sheet, drawn over the pages.

  function createOverlays(h, layer) {
    let toastTimer = null;

    function showToast(args, loading) {
      hideToast();
      const icon = loading || args.icon === 'loading' ? 'qv-toast-icon qv-loading'
        : args.icon !== 'none' ? 'qv-toast-icon qv-icon-success-no-circle' : null;
      layer.appendChild(h('div', {
        class: 'qv-toast-mask' + (loading ? ' qv-toast-mask-blocking' : ''),
        'data-kind': loading ? 'loading' : 'toast'
      }, h('div', { class: 'qv-toast' + (args.icon === 'none' && !loading ? ' qv-toast-text' : '') },
        icon && h('i', { class: icon }),
        h('p', { class: 'qv-toast-content', text: args.title || '' }))));
      if (!loading) toastTimer = setTimeout(hideToast, Number(args.duration) || 1500);
    }

    // kind: "toast" or "loading"; none hides both.
    function hideToast(kind) {
      clearTimeout(toastTimer);
      for (const el of layer.querySelectorAll('.qv-toast-mask')) {
        if (!kind || el.dataset.kind === kind) el.remove();
      }
    }

    function showModal(args) {
      return new Promise(function (resolve) {
        const mask = h('div', { class: 'qv-mask' });
        function close(confirm) {
          mask.remove();
          dialog.remove();
          resolve({ confirm: confirm, cancel: !confirm });
        }
        const dialog = h('div', { class: 'qv-modal', role: 'dialog' },
          args.title && h('div', { class: 'qv-modal-title', text: args.title }),
          h('div', { class: 'qv-modal-content', text: args.content || '' }),
          h('div', { class: 'qv-modal-buttons' },
            args.showCancel !== false && h('button', {
              class: 'qv-modal-button qv-modal-cancel', text: args.cancelText || 'Cancel',
              on: { click: function () { close(false); } }
            }),
            h('button', {
              class: 'qv-modal-button qv-modal-confirm', text: args.confirmText || 'OK',
              on: { click: function () { close(true); } }
            })));
        layer.appendChild(mask);
        layer.appendChild(dialog);
      });
    }

    function showActionSheet(args) {
      const items = Array.isArray(args.itemList) ? args.itemList : [];
      if (items.length === 0 || items.length > 6) {
        return Promise.reject(new Error('showActionSheet: itemList must hold 1 to 6 entries'));
      }
      return new Promise(function (resolve, reject) {
        function close() { mask.remove(); sheet.remove(); }
        function cancelled() { close(); reject(new Error('showActionSheet: cancelled')); }
        const mask = h('div', { class: 'qv-mask', on: { click: cancelled } });
        const sheet = h('div', { class: 'qv-actionsheet' },
          items.map(function (text, i) {
            return h('button', {
              class: 'qv-actionsheet-item', text: String(text),
              on: { click: function () { close(); resolve({ tapIndex: i }); } }
            });
          }),
          h('button', { class: 'qv-actionsheet-item qv-actionsheet-cancel', text: 'Cancel', on: { click: cancelled } }));
        layer.appendChild(mask);
        layer.appendChild(sheet);
      });
    }

    return { showToast: showToast, hideToast: hideToast, showModal: showModal, showActionSheet: showActionSheet };
  }

  // ---------------------------------------------------------------------------
  // The frames: one hidden service frame and one view frame per open page.
  // A frame gets its messages once it has said that it is ready; until then
  // they wait in its queue.
  //
  // options: body (where the service frame goes), viewParent, targetOrigin.

  function createFrames(h, options) {
    function channel(frame) { return { frame: frame, ready: false, queue: [] }; }
    function post(target, message) {
      if (target.ready) target.frame.contentWindow.postMessage(message, options.targetOrigin);
      else target.queue.push(message);
    }
    // The first message, when given, goes before the queued ones.
    function markReady(target, first) {
      if (target.ready) return false;
      target.ready = true;
      if (first) target.frame.contentWindow.postMessage(first, options.targetOrigin);
      target.queue.splice(0).forEach(function (m) { target.frame.contentWindow.postMessage(m, options.targetOrigin); });
      return true;
    }

    const service = channel(h('iframe', { class: 'service-frame', src: '/appservice', 'aria-hidden': 'true' }));
    options.body.appendChild(service.frame);
    const views = new Map(); // viewId -> channel

    return {
      isService: function (source) { return source === service.frame.contentWindow; },
      toService: function (message) { post(service, message); },
      serviceReady: function (first) { return markReady(service, first); },
      // The view id of a frame's window, or null.
      viewIdOf: function (source) {
        for (const [id, view] of views) if (view.frame.contentWindow === source) return id;
        return null;
      },
      toView: function (id, message) { if (views.has(id)) post(views.get(id), message); },
      viewReady: function (id) { if (views.has(id)) markReady(views.get(id)); },
      openView: function (entry) {
        const frame = h('iframe', { name: 'view-' + entry.id, class: 'view-frame', src: '/app/' + entry.path + '.qvml' });
        views.set(entry.id, channel(frame));
        options.viewParent.appendChild(frame);
      },
      closeView: function (id) {
        const view = views.get(id);
        if (view && view.frame.parentNode) view.frame.parentNode.removeChild(view.frame);
        views.delete(id);
      },
      show: function (id) {
        views.forEach(function (view, viewId) { view.frame.classList.toggle('view-frame-active', viewId === id); });
      }
    };
  }

  // ---------------------------------------------------------------------------
  // The APIs that the service frame asks the shell to carry out.
  //
  // shell: navigate(openType, url, delta), overlays, setTitle(title), recorder()
  // (the recording object of recorder.js, or undefined).

  function createShellApis(shell) {
    let recording = null;
    const overlays = shell.overlays;
    return {
      navigateTo: function (a) { shell.navigate('navigateTo', a.url); },
      redirectTo: function (a) { shell.navigate('redirectTo', a.url); },
      switchTab: function (a) { shell.navigate('switchTab', a.url); },
      reLaunch: function (a) { shell.navigate('reLaunch', a.url); },
      navigateBack: function (a) { shell.navigate('navigateBack', '', a.delta); },
      showToast: function (a) { overlays.showToast(a, false); },
      hideToast: function () { overlays.hideToast('toast'); },
      showLoading: function (a) { overlays.showToast(a, true); },
      hideLoading: function () { overlays.hideToast('loading'); },
      showModal: overlays.showModal,
      showActionSheet: overlays.showActionSheet,
      setNavigationBarTitle: function (a) { shell.setTitle(String(a.title)); },
      startRecord: function () {
        const recorder = shell.recorder();
        if (!recorder) throw new Error('startRecord: recording is not available in this browser');
        if (recording) throw new Error('startRecord: a recording is already running');
        recording = recorder.start();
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
  }

  // Runs one API call and answers it with its result or its error.
  function callApi(apis, message, reply) {
    const fn = Object.prototype.hasOwnProperty.call(apis, message.api) ? apis[message.api] : null;
    Promise.resolve().then(function () {
      if (!fn) throw new Error('unknown API "' + message.api + '"');
      return fn(message.args || {});
    }).then(function (result) {
      reply({ sdkName: MESSAGES.apiResult, callbackId: message.callbackId, ok: true, result: result === undefined ? {} : result });
    }, function (error) {
      reply({ sdkName: MESSAGES.apiResult, callbackId: message.callbackId, ok: false, error: error.message });
    });
  }

  // ---------------------------------------------------------------------------
  // Routing: what the shell does with each message from the service frame
  // and from a view frame.
  //
  // shell: frames, apis, entryById(id), navigate(openType, url, delta, fromPath),
  // launchMessage(), runSafely(fn).

  const viewOpenTypes = { navigate: 'navigateTo', redirect: 'redirectTo', switchTab: 'switchTab', reLaunch: 'reLaunch', navigateBack: 'navigateBack' };

  const viewToServiceMessages = [MESSAGES.componentCreate, MESSAGES.componentProps, MESSAGES.componentReady,
    MESSAGES.componentDetach, MESSAGES.viewCallResult, MESSAGES.viewPageScroll, MESSAGES.viewReachBottom,
    MESSAGES.viewPullDownRefresh];

  function createMessageRoutes(shell) {
    const frames = shell.frames;
    return {
      fromService: function (message) {
        switch (message.sdkName) {
          case MESSAGES.serviceComplete:
            frames.serviceReady(shell.launchMessage());
            break;
          case MESSAGES.setData:
            if (shell.entryById(message.viewId)) {
              frames.toView(message.viewId, { sdkName: MESSAGES.setData, patch: message.patch, reset: message.reset, componentId: message.componentId });
            }
            break;
          case MESSAGES.viewCall:
            if (shell.entryById(message.viewId)) {
              frames.toView(message.viewId, { sdkName: MESSAGES.viewCall, callbackId: message.callbackId, call: message.call, args: message.args });
            }
            break;
          case MESSAGES.invokeApi:
            callApi(shell.apis, message, frames.toService);
            break;
        }
      },
      fromView: function (entry, message) {
        switch (message.sdkName) {
          case MESSAGES.viewReady:
            frames.viewReady(entry.id);
            break;
          case MESSAGES.viewRendered:
            frames.toService({ sdkName: MESSAGES.pageReady, viewId: entry.id });
            break;
          case MESSAGES.viewEvent:
            frames.toService({ sdkName: MESSAGES.viewEvent, viewId: entry.id, componentId: message.componentId, handler: message.handler, event: message.event });
            break;
          case MESSAGES.viewNavigate:
            shell.runSafely(function () {
              shell.navigate(viewOpenTypes[message.openType] || 'navigateTo', message.url, message.delta, entry.path);
            });
            break;
          default:
            // Components and page events belong to the view's page: the
            // service hears of them with the view's id.
            if (viewToServiceMessages.indexOf(message.sdkName) >= 0) {
              frames.toService(Object.assign({}, message, { viewId: entry.id }));
            }
        }
      }
    };
  }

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
      drawNavigationBar(h, headEl, {
        window: win,
        title: titles.has(current.id) ? titles.get(current.id) : (win.navigationBarTitleText || ''),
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
    function navigate(openType, url, delta, fromPath) {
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
        frames.openView(entry);
        frames.toService({ sdkName: MESSAGES.pageCreate, viewId: entry.id, path: entry.path, query: entry.query, openType: openType });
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
    }

    function entryById(id) {
      return pageStack.entries().find(function (entry) { return entry.id === id; }) || null;
    }

    const routes = createMessageRoutes({
      frames: frames,
      apis: createShellApis({
        navigate: navigate,
        overlays: overlays,
        setTitle: function (title) { titles.set(pageStack.top().id, title); drawBars(); },
        recorder: function () { return root.QvRecorder; }
      }),
      entryById: entryById,
      navigate: navigate,
      launchMessage: function () { return { sdkName: MESSAGES.appLaunch, path: rootPath, query: {}, systemInfo: systemInfo() }; },
      runSafely: runSafely
    });

    // The shell's own frames are the only senders it listens to: a window of
    // another origin that has got hold of one of them (by navigating it) is
    // not one of them any more.
    const ownOrigin = root.location.origin;
    root.addEventListener('message', function (event) {
      if (event.origin !== ownOrigin) return;
      const message = event.data;
      if (!message || typeof message.sdkName !== 'string') return;
      if (frames.isService(event.source)) {
        routes.fromService(message);
        return;
      }
      const entry = entryById(frames.viewIdOf(event.source));
      if (entry) routes.fromView(entry, message);
    });

    root.addEventListener('resize', function () {
      frames.toService({ sdkName: MESSAGES.systemInfo, systemInfo: systemInfo() });
    });

    // The pages of the stack from its bottom to its top, as {path, query}.
    function openStack() {
      return pageStack.stack().map(function (entry) {
        return { path: entry.path, query: entry.query };
      });
    }

    // Opens the app at its first page, or at the stack of pages that a
    // reload kept (serve --watch), as far as they are still pages of the app.
    function launch(kept) {
      const stack = Array.isArray(kept)
        ? kept.filter(function (entry) { return entry && typeof entry.path === 'string' && isPage(entry.path); })
        : [];
      if (stack.length === 0) {
        navigate('appLaunch', '/' + rootPath);
        return;
      }
      navigate('appLaunch', '/' + stack[0].path + queryText(stack[0].query));
      stack.slice(1).forEach(function (entry) {
        runSafely(function () { navigate('navigateTo', '/' + entry.path + queryText(entry.query)); });
      });
    }

    if (!isPage(rootPath)) {
      headEl.textContent = 'This app names no page to start with (entryPagePath or pages in app.json).';
      return;
    }
    launch(root.__qvLaunchStack__);
    root.__qvShell__ = { navigate: navigate, pages: pageStack.entries, stack: openStack };
  }

  // "?a=1&b=2" for a page's query, "" for none.
  function queryText(query) {
    const pairs = Object.keys(query || {}).map(function (name) {
      return encodeURIComponent(name) + '=' + encodeURIComponent(String(query[name]));
    });
    return pairs.length ? '?' + pairs.join('&') : '';
  }

  const api = {
    parseQuery: parseQuery, queryText: queryText, resolvePageUrl: resolvePageUrl, windowOf: windowOf,
    tabIndexOf: tabIndexOf, createPageStack: createPageStack, MESSAGES: MESSAGES, isSafeUrl: isSafeUrl,
    elementFactory: elementFactory, drawNavigationBar: drawNavigationBar, drawTabBar: drawTabBar,
    createOverlays: createOverlays, createFrames: createFrames, createShellApis: createShellApis,
    createMessageRoutes: createMessageRoutes
  };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  if (root.document && root.__qvConfig__ !== undefined) boot();
})(typeof window !== 'undefined' ? window : globalThis);
