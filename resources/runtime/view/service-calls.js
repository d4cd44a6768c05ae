// Calls of the service into the page: scrolling, pull-down refresh and
// selector queries, each answered with viewCallResult.

function scrollTop() {
  const doc = root.document;
  return root.scrollY || (doc.documentElement && doc.documentElement.scrollTop) || 0;
}

function scrollPageTo(top, duration) {
  const from = scrollTop();
  const ms = duration === undefined ? 300 : Math.max(0, Number(duration) || 0);
  if (ms === 0 || typeof root.requestAnimationFrame !== 'function') {
    root.scrollTo(0, top);
    return Promise.resolve({});
  }
  return new Promise(function (resolve) {
    const start = Date.now();
    (function step() {
      const t = Math.min(1, (Date.now() - start) / ms);
      const eased = t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2;
      root.scrollTo(0, from + (top - from) * eased);
      if (t < 1) root.requestAnimationFrame(step);
      else resolve({});
    })();
  });
}

function describeElement(el, fields) {
  const vnode = renderedOf(el) || { attrs: {}, dataset: {} };
  const out = { id: vnode.attrs.id || '', dataset: vnode.dataset || {} };
  if (fields === 'scroll') {
    out.scrollLeft = el.scrollLeft;
    out.scrollTop = el.scrollTop;
    out.scrollWidth = el.scrollWidth;
    out.scrollHeight = el.scrollHeight;
  } else {
    const r = el.getBoundingClientRect();
    Object.assign(out, { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height });
  }
  return out;
}

function runSelectorQuery(args) {
  const doc = root.document;
  const instance = args.componentId ? componentInstances.get(args.componentId) : null;
  if (args.componentId && !instance) throw new Error('createSelectorQuery: the component is gone');
  const scope = instance ? instance.container : state.rootEl;
  return (args.requests || []).map(function (request) {
    if (request.viewport) {
      return {
        id: '', dataset: {}, scrollLeft: root.scrollX || 0, scrollTop: scrollTop(),
        scrollWidth: doc.documentElement.scrollWidth, scrollHeight: doc.documentElement.scrollHeight,
        width: root.innerWidth, height: root.innerHeight
      };
    }
    let found;
    try {
      found = Array.from(scope.querySelectorAll(String(request.selector)));
    } catch (error) {
      throw new Error('createSelectorQuery: "' + request.selector + '" is not a valid selector');
    }
    const described = found.map(function (el) { return describeElement(el, request.fields); });
    return request.all ? described : (described[0] || null);
  });
}

const viewCalls = {
  pageScrollTo: function (args) { return scrollPageTo(Number(args.scrollTop) || 0, args.duration); },
  stopPullDownRefresh: function () { if (pullDownRefresh.control) pullDownRefresh.control.stop(); },
  startPullDownRefresh: function () { if (pullDownRefresh.control) pullDownRefresh.control.start(); },
  selectorQuery: runSelectorQuery
};

function answerViewCall(message) {
  Promise.resolve().then(function () {
    const fn = viewCalls[message.call];
    if (!fn) throw new Error('unknown view call "' + message.call + '"');
    return fn(message.args || {});
  }).then(function (result) {
    send({ sdkName: MESSAGES.viewCallResult, callbackId: message.callbackId, ok: true, result: result === undefined ? {} : result });
  }, function (error) {
    send({ sdkName: MESSAGES.viewCallResult, callbackId: message.callbackId, ok: false, error: error.message });
  });
}
