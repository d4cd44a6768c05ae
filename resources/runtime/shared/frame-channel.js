// A host scheme without an origin of its own ("null") can only be posted
// to with "*".
const ownOrigin = window.location.origin;
const targetOrigin = ownOrigin && ownOrigin !== 'null' ? ownOrigin : '*';
const handlers = [];
const inbox = [];

function send(message) {
  window.parent.postMessage(message, targetOrigin);
}

// Messages that arrived before the first handler are delivered to it.
function onMessage(handler) {
  handlers.push(handler);
  inbox.splice(0).forEach(function (m) { handler(m); });
}

// Only the app shell talks to this frame: its parent, of this frame's own
// origin. A page of another origin that frames this one is its parent
// too, so the origin is what tells them apart.
window.addEventListener('message', function (event) {
  if (event.source !== window.parent || window.parent === window) return;
  if (event.origin !== ownOrigin) return;
  if (handlers.length === 0) inbox.push(event.data);
  else handlers.forEach(function (h) { h(event.data); });
});
