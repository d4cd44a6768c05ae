// Service-side runtime, loaded by the service page before the app's
// /app-service.js: the module system of the app's scripts, App and Page with
// their life cycles, setData with path keys and diffing, and the qv API.
//
// The pure parts (paths, diffing, storage limits, domain checks) are exported
// for node as well.

// The service in the browser: ties the modules, the page objects, the
// components, the pending calls and the qv API together, and routes what
// the shell sends to them.
function boot() {
  const config = root.__qvConfig || {};
  // The frame shows nothing; a title tells what it is to whoever meets it.
  if (root.document) describeDocument(root.document, config, 'App service');
  const bridge = root.__qvBridge__;
  const send = bridge.send;
  const maxDataSize = (config.appserviceConfig && config.appserviceConfig.AppserviceMaxDataSize) || 1048576;
  let systemInfo = {};

  const requireModule = createModules(root);
  const calls = createPendingCalls(send);
  const pages = createPageObjects(root, { send: send, requireModule: requireModule, maxDataSize: maxDataSize });
  const components = createComponents(root, {
    send: send, requireModule: requireModule, deliverEvent: deliverEvent,
    selectorQuery: function (viewId, componentId) { return createSelectorQuery(callView, viewId, componentId); }
  });

  const hotSwap = createHotSwap(root, { pages: pages, components: components, requireModule: requireModule, send: send });

  // The page object or component instance that owns a handler.
  function handlerOwner(viewId, componentId) {
    if (!componentId) return pages.get(viewId);
    return components.instance(viewId, componentId);
  }

  function deliverEvent(viewId, componentId, handler, event) {
    const owner = handlerOwner(viewId, componentId);
    if (!owner) return;
    if (typeof owner[handler] !== 'function') {
      console.error('[qv service] ' + (componentId ? 'component ' + owner.is : 'page ' + owner.route) +
          ' has no handler "' + handler + '"');
      return;
    }
    call(owner, handler, event);
  }

  // Calls into a view: scrolling, refresh, selector queries.
  function callView(viewId, name, args) {
    if (viewId === null || !pages.has(viewId)) return Promise.reject(new Error(name + ': no page is open'));
    return calls.start(function (callbackId) {
      return { sdkName: MESSAGES.viewCall, viewId: viewId, callbackId: callbackId, call: name, args: cloneData(args || {}) };
    });
  }

  function invokeShell(apiName, args) {
    return calls.start(function (callbackId) {
      return { sdkName: MESSAGES.invokeApi, callbackId: callbackId, api: apiName, args: cloneData(args || {}) };
    });
  }

  root.qv = createQvApi(root, config, {
    invokeShell: invokeShell, callView: callView, currentViewId: pages.currentViewId,
    systemInfo: function () { return systemInfo; }
  });

  bridge.onMessage(function (message) {
    if (!message || typeof message.sdkName !== 'string') return;
    const page = pages.get(message.viewId);
    switch (message.sdkName) {
      case MESSAGES.appLaunch:
        systemInfo = message.systemInfo || {};
        call(pages.app(), 'onLaunch', { path: message.path, query: message.query || {} });
        call(pages.app(), 'onShow', { path: message.path, query: message.query || {} });
        break;
      case MESSAGES.systemInfo:
        systemInfo = message.systemInfo || {};
        break;
      case MESSAGES.pageStack:
        pages.setStack(Array.isArray(message.viewIds) ? message.viewIds.slice() : []);
        break;
      case MESSAGES.pageCreate:
        pages.create(message.viewId, message.path, message.query, message.restore);
        break;
      case MESSAGES.pageShow:
        pages.show(message.viewId);
        call(page, 'onShow');
        components.pageLifetime(message.viewId, 'show');
        break;
      case MESSAGES.pageHide:
        call(page, 'onHide');
        components.pageLifetime(message.viewId, 'hide');
        break;
      case MESSAGES.pageReady: call(page, 'onReady'); break;
      case MESSAGES.pageUnload:
        call(page, 'onUnload');
        components.detachAllOf(message.viewId);
        pages.remove(message.viewId);
        if (bridge.closeView) bridge.closeView(message.viewId);
        break;
      case MESSAGES.viewEvent:
        if (page) deliverEvent(message.viewId, message.componentId, message.handler, message.event);
        break;
      case MESSAGES.viewPageScroll: call(page, 'onPageScroll', { scrollTop: message.scrollTop }); break;
      case MESSAGES.viewReachBottom: call(page, 'onReachBottom'); break;
      case MESSAGES.viewPullDownRefresh: call(page, 'onPullDownRefresh'); break;
      case MESSAGES.componentCreate:
        if (page) components.create(message.viewId, message);
        break;
      case MESSAGES.componentProps:
        components.updateProperties(message.viewId, message.componentId, message.properties);
        break;
      case MESSAGES.componentReady:
        components.ready(message.viewId, message.componentId);
        break;
      case MESSAGES.componentDetach:
        components.detach(message.viewId, message.componentId);
        break;
      case MESSAGES.hotSwap:
        hotSwap(message);
        break;
      case MESSAGES.keepPages:
        send({ sdkName: MESSAGES.pagesKept, kept: pages.kept() });
        break;
      case MESSAGES.pageReload:
        pages.reload(message.viewId, function () { components.detachAllOf(message.viewId); });
        break;
      case MESSAGES.viewCallResult:
      case MESSAGES.apiResult:
        calls.settle(message);
        break;
    }
  });
}
