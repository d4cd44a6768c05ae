// Bridge script of every view page: the view's message channel to the app
// shell, its parent frame. view.js may run before this script (it is loaded
// async), so view.js registers in window.__qvOnBridge__ and is called here.

const ViewBridge = { send: send, onMessage: onMessage };
window.ViewBridge = ViewBridge;
(window.__qvOnBridge__ || []).splice(0).forEach(function (ready) { ready(ViewBridge); });
