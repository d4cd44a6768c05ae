// Bridge script of every view page: the view's message channel to the app
// shell, its parent frame, and its direct channel to the service once the
// shell has handed that over (the first port only: no later message of
// the shell replaces it). view.js may run before this script (it is loaded
// async), so view.js registers in window.__qvOnBridge__ and is called here.

let serviceSender = null;

onPort(function (message, port) {
  if (serviceSender) return;
  serviceSender = createPortSender(port);
  listenToPort(port, SERVICE_TO_VIEW, deliver);
});

function sendMessage(message) {
  if (serviceSender && VIEW_TO_SERVICE.indexOf(message.sdkName) >= 0) serviceSender(message);
  else send(message);
}

const ViewBridge = { send: sendMessage, onMessage: onMessage };
window.ViewBridge = ViewBridge;
(window.__qvOnBridge__ || []).splice(0).forEach(function (ready) { ready(ViewBridge); });
