// A host scheme without an origin of its own ("null") can only be posted
// to with "*".
const ownOrigin = window.location.origin;
const targetOrigin = ownOrigin && ownOrigin !== 'null' ? ownOrigin : '*';
const handlers = [];
const inbox = [];
let portHandler = null;

function send(message) {
  window.parent.postMessage(message, targetOrigin);
}

// Messages that arrived before the first handler are delivered to it.
function onMessage(handler) {
  handlers.push(handler);
  inbox.splice(0).forEach(function (m) { handler(m[0], m[1]); });
}

// more: whether more messages of the same batch follow (see
// shared/direct-channel.js); a message from the shell comes alone.
function deliver(message, more) {
  if (handlers.length === 0) inbox.push([message, more]);
  else handlers.forEach(function (h) { h(message, more); });
}

// The port of a direct channel that the shell hands over goes to handler
// with the message that carried it.
function onPort(handler) {
  portHandler = handler;
}

// Only the app shell talks to this frame: its parent, of this frame's own
// origin. A page of another origin that frames this one is its parent
// too, so the origin is what tells them apart.
window.addEventListener('message', function (event) {
  if (event.source !== window.parent || window.parent === window) return;
  if (event.origin !== ownOrigin) return;
  const message = event.data;
  if (message && message.sdkName === MESSAGES.viewChannel) {
    if (portHandler && event.ports && event.ports.length === 1) portHandler(message, event.ports[0]);
    return;
  }
  deliver(message, false);
});
