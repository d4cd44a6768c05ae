// A view's direct channel to the service: a MessageChannel that the shell
// makes for each view, handing one port to the service frame and the other
// to the view frame, so that data patches and events cross the frames once
// instead of twice through the shell. A port arrives in the shell's
// viewChannel message, taken like any message of the shell (from this
// frame's parent, of its origin); on a port, only the messages that may
// travel on it are taken.
//
// What one frame sends on a port in one task goes as one array: a handler
// that calls setData many times costs one message to post and one render.

/**
 * A sender of messages on a port, which gathers them until the current
 * task's own work (its microtasks included) is done.
 * @param {MessagePort} port
 * @returns {function(object): void}
 */
function createPortSender(port) {
  let pending = null;
  return function (message) {
    if (pending) {
      pending.push(message);
      return;
    }
    pending = [message];
    queueMicrotask(function () {
      const batch = pending;
      pending = null;
      port.postMessage(batch);
    });
  };
}

/**
 * Hands deliver each message of the batches that arrive on the port whose
 * name is one of accepted, with whether more of its batch follow.
 * @param {MessagePort} port
 * @param {ReadonlyArray<string>} accepted
 * @param {function(object, boolean): void} deliver
 */
function listenToPort(port, accepted, deliver) {
  port.onmessage = function (event) {
    if (!Array.isArray(event.data)) return;
    const messages = event.data.filter(function (message) {
      return message !== null && typeof message === 'object' && accepted.indexOf(message.sdkName) >= 0;
    });
    for (let i = 0; i < messages.length; i++) deliver(messages[i], i < messages.length - 1);
  };
}
