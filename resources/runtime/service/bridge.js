// Bridge script of the service page: window._____sendMsgToNW sends to the
// app shell (the parent frame); window.__qvBridge__.onMessage subscribes to
// what the shell sends.

window._____sendMsgToNW = send;
window.__qvBridge__ = { send: send, onMessage: onMessage };
