// Bridge script of the service page: window._____sendMsgToNW sends to the
// app shell (the parent frame); window.__qvBridge__.onMessage subscribes to
// what the shell sends, and to what the views send on their direct
// channels. A message for a view goes on its channel once the shell has
// handed it over, else through the shell.

const viewSenders = new Map(); // viewId -> {port, send}

function sendMessage(message) {
  const channel = message && SERVICE_TO_VIEW.indexOf(message.sdkName) >= 0 ? viewSenders.get(message.viewId) : null;
  if (channel) channel.send(message);
  else send(message);
}

// The view's messages carry the view's id as the port tells it, whatever
// they say themselves.
onPort(function (message, port) {
  const viewId = message.viewId;
  closeView(viewId);
  viewSenders.set(viewId, { port: port, send: createPortSender(port) });
  listenToPort(port, VIEW_TO_SERVICE, function (fromView, more) {
    fromView.viewId = viewId;
    deliver(fromView, more);
  });
});

// The page of the view left the stack: its channel goes with it.
function closeView(viewId) {
  const channel = viewSenders.get(viewId);
  if (!channel) return;
  channel.port.close();
  viewSenders.delete(viewId);
}

window._____sendMsgToNW = sendMessage;
window.__qvBridge__ = { send: sendMessage, onMessage: onMessage, closeView: closeView };
