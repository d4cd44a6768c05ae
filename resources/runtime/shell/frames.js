// The frames: one hidden service frame and one view frame per open page.
// A frame gets its messages once it has said that it is ready; until then
// they wait in its queue. Each view gets a direct channel to the service
// (see shared/direct-channel.js): the service's end goes out with the
// view's opening, the view's end once the view is ready.
//
// The shell page may have started the first page's frame itself, before
// its scripts ran: the first view opened takes that frame when it is the
// frame of its page, else the frame goes.
//
// options: body (where the service frame goes), viewParent, targetOrigin.

function createFrames(h, options) {
  function channel(frame) { return { frame: frame, ready: false, queue: [], port: null }; }
  // transfer: the ports that go with the message, if any.
  function post(target, message, transfer) {
    if (target.ready) target.frame.contentWindow.postMessage(message, options.targetOrigin, transfer || []);
    else target.queue.push([message, transfer]);
  }
  // The first message, when given, goes before the queued ones.
  function markReady(target, first, firstTransfer) {
    if (target.ready) return false;
    target.ready = true;
    if (first) target.frame.contentWindow.postMessage(first, options.targetOrigin, firstTransfer || []);
    target.queue.splice(0).forEach(function (m) { target.frame.contentWindow.postMessage(m[0], options.targetOrigin, m[1] || []); });
    return true;
  }
  // The view's end of a new direct channel; the service's end is posted.
  function connectToService(viewId) {
    if (typeof root.MessageChannel !== 'function') return null;
    const pair = new root.MessageChannel();
    post(service, { sdkName: MESSAGES.viewChannel, viewId: viewId }, [pair.port1]);
    return pair.port2;
  }

  // The service frame shows nothing: out of the tab order and of what
  // screen readers read, and named for whoever meets it all the same.
  const service = channel(h('iframe', {
    class: 'service-frame', src: '/appservice', title: 'App service', tabindex: '-1', 'aria-hidden': 'true'
  }));
  options.body.appendChild(service.frame);
  const views = new Map(); // viewId -> channel
  let premade = options.viewParent.querySelector('iframe.view-frame');

  // The frame the shell page started for this view, if it is one.
  function takePremade(name, src) {
    const frame = premade;
    premade = null;
    if (!frame) return null;
    if (frame.name === name && frame.getAttribute('src') === src) return frame;
    if (frame.parentNode) frame.parentNode.removeChild(frame);
    return null;
  }

  function openView(entry, title, before) {
    const name = 'view-' + entry.id;
    const src = '/app/' + entry.path + '.qvml';
    const made = takePremade(name, src);
    const frame = made || h('iframe', { name: name, class: 'view-frame', src: src, title: title });
    frame.title = title;
    const view = channel(frame);
    view.port = connectToService(entry.id);
    views.set(entry.id, view);
    if (!made) options.viewParent.insertBefore(frame, before);
  }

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
    // Every open view, hidden tab pages too.
    viewIds: function () { return Array.from(views.keys()); },
    viewReady: function (id) {
      const view = views.get(id);
      if (!view) return;
      if (view.port) markReady(view, { sdkName: MESSAGES.viewChannel }, [view.port]);
      else markReady(view);
      view.port = null;
    },
    // title: the page's, which names its frame.
    openView: function (entry, title) { openView(entry, title, null); },
    // A new frame for an open page, where its old one stood, with a
    // channel of its own; the old frame goes with its messages.
    reopenView: function (entry, title) {
      const old = views.get(entry.id);
      openView(entry, title, old ? old.frame : null);
      if (old && old.frame.parentNode) old.frame.parentNode.removeChild(old.frame);
    },
    retitle: function (id, title) { if (views.has(id)) views.get(id).frame.title = title; },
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
