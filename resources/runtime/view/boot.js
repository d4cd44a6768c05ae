// View-side runtime of every view page: renders the page's compiled template
// with the page's data into real DOM, patches it in place on every data
// change, delivers events to the service side, converts rpx and applies the
// app's and the page's styles.
//
// The pure parts (expressions, data paths, rpx, rendering and patching against
// a minimal DOM interface) are exported for node as well.

// The changes of the page's data that wait for the last message of their
// batch (see shared/direct-channel.js), so that a batch renders once:
// undefined for none, null for every part of the page, else the changed
// names (see changedNames).
let unrenderedChanges;

// The data the page starts with as JSON text, when the compiler could read
// it from the page's script (see setInitialData): shown before the service
// has run that script, whose first data then comes as an ordinary change.
let initialData = null;

/**
 * Takes a message of the service.
 * @param {object} message
 * @param {boolean} [more] whether more messages of the same batch follow
 */
function onMessage(message, more) {
  if (!message) return;
  if (message.sdkName === MESSAGES.setData && !message.componentId) {
    takePageData(message);
    if (!more) renderUnrendered();
    return;
  }
  // Whatever else comes sees the page as the data before it says.
  renderUnrendered();
  if (message.sdkName === MESSAGES.viewCall) {
    answerViewCall(message);
    return;
  }
  if (message.sdkName === MESSAGES.hotSwap) {
    onHotSwap(message);
    return;
  }
  if (message.sdkName === MESSAGES.setData) onComponentData(message);
}

function takePageData(message) {
  releaseOutgoing();
  const patch = Array.isArray(message.patch) ? message.patch : [];
  if (message.reset) state.data = {};
  state.data = applyPatch(state.data, patch);
  if (message.reset || unrenderedChanges === null) {
    unrenderedChanges = null;
    return;
  }
  const names = changedNames(patch);
  unrenderedChanges = unrenderedChanges ? Object.assign(unrenderedChanges, names) : names;
}

// Data that came before the page's element waits for it (see boot).
function renderUnrendered() {
  if (unrenderedChanges === undefined || !state.rootEl) return;
  const changed = unrenderedChanges;
  unrenderedChanges = undefined;
  renderPage(changed);
  if (!state.rendered) {
    state.rendered = true;
    send({ sdkName: MESSAGES.viewRendered });
  }
}

// Renders the initial data when the page has nothing else to show yet.
// What the page sends meanwhile (a component's creation, a tap) waits for
// the service's first data, which tells that the service has its page.
function renderInitialData() {
  const text = initialData;
  initialData = null;
  if (text === null || state.rendered || unrenderedChanges !== undefined || !state.rootEl) return;
  let data;
  try {
    data = JSON.parse(text);
  } catch (error) {
    return;
  }
  if (!data || typeof data !== 'object' || Array.isArray(data)) return;
  holdOutgoing();
  state.data = data;
  renderPage();
}

function boot() {
  const doc = root.document;
  root.__qvView__ = {
    defineTemplates: function (templates) { Object.assign(state.templates, templates); },
    setAppStyle: function (css) { state.appStyle = css; },
    setPageStyle: function (css) { state.pageStyle = css; },
    setInitialData: function (json) { initialData = String(json); },
    defineNamedTemplates: function (templates) { Object.assign(state.namedTemplates, templates); },
    defineComponents: function (components) { Object.assign(state.components, components); },
    // New styles for the page on screen, which keeps its data and input.
    restyle: function (appCss, pageCss) {
      state.appStyle = String(appCss);
      state.pageStyle = String(pageCss);
      if (state.styleEl) applyStyles();
    }
  };
  hooks.mountComponent = mountComponent;
  hooks.updateComponent = updateComponent;
  hooks.releaseComponent = releaseComponent;
  (root.__qvOnBridge__ = root.__qvOnBridge__ || []).push(function (bridge) {
    connectBridge(bridge);
    bridge.onMessage(onMessage);
    // Ready for messages as soon as they can be heard, while the page's
    // document still loads: the first data may then be here when it has.
    send({ sdkName: MESSAGES.viewReady });
  });
  if (root.ViewBridge) root.__qvOnBridge__.pop()(root.ViewBridge);

  doc.addEventListener('click', function (e) { dispatchDomEvent(e, 'tap'); });
  doc.addEventListener('input', function (e) { dispatchDomEvent(e, 'input'); });
  doc.addEventListener('change', function (e) { dispatchDomEvent(e, 'change'); });
  doc.addEventListener('focusin', function (e) { dispatchDomEvent(e, 'focus'); });
  doc.addEventListener('focusout', function (e) { dispatchDomEvent(e, 'blur'); });
  doc.addEventListener('keydown', activateByKeyboard);
  doc.addEventListener('keyup', activateByKeyboard);
  root.addEventListener('resize', function () {
    if (typeof root.resizeQvss === 'function') root.resizeQvss(frameWidth(), root.devicePixelRatio);
    applyStyles();
    renderPage();
    componentInstances.forEach(function (instance) {
      instance.style.textContent = componentStyle(instance.definition);
      renderComponent(instance);
    });
  });

  doc.addEventListener('DOMContentLoaded', function () {
    describeDocument(doc, appConfig(), pageTitle());
    const base = doc.createElement('style');
    base.setAttribute('data-qv', 'base');
    base.textContent = BASE_CSS;
    doc.head.insertBefore(base, doc.head.firstChild);
    // The view page links the components' stylesheet itself, so that it
    // loads beside the scripts; a page of an older template does not.
    if (!doc.head.querySelector('link[data-qv="components"]')) {
      const components = doc.createElement('link');
      components.rel = 'stylesheet';
      components.href = '/css/app.css';
      doc.head.insertBefore(components, base.nextSibling);
    }
    applyStyles();
    state.rootEl = doc.body.querySelector('div') || doc.body.appendChild(doc.createElement('div'));
    state.rootEl.className = 'qv-page';
    if (!state.templates[pagePath()]) reportError('no template for page ' + pagePath());
    if (pageWindow().enablePullDownRefresh === true) {
      pullDownRefresh.control = createPullDownRefresh(doc, state.rootEl, function () { send({ sdkName: MESSAGES.viewPullDownRefresh }); });
    }
    watchScrolling(watchReachBottom(doc, state.rootEl));
    renderUnrendered();
    renderInitialData();
  });
}
