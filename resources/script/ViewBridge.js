// Bridge script of every view page: the view's message channel to the app
// shell, its parent frame. view.js may run before this script (it is loaded
// async), so view.js registers in window.__qvOnBridge__ and is called here.
(function () {
  'use strict';

  // A host scheme without an origin of its own ("null") can only be posted
  // to with "*"; the receiver still checks that the message comes from its parent.
  const targetOrigin = window.location.origin && window.location.origin !== 'null' ? window.location.origin : '*';
  const handlers = [];
  const inbox = [];

  const ViewBridge = {
    send: function (message) {
      window.parent.postMessage(message, targetOrigin);
    },
    // Messages that arrived before the first handler are delivered to it.
    onMessage: function (handler) {
      handlers.push(handler);
      inbox.splice(0).forEach(function (m) { handler(m); });
    }
  };

  window.addEventListener('message', function (event) {
    if (event.source !== window.parent) return;
    if (handlers.length === 0) inbox.push(event.data);
    else handlers.forEach(function (h) { h(event.data); });
  });

  window.ViewBridge = ViewBridge;
  (window.__qvOnBridge__ || []).splice(0).forEach(function (ready) { ready(ViewBridge); });
})();
