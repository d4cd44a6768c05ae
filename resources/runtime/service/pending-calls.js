// Calls that the shell or a view answers later (invokeApi, viewCall): each
// gets a callback id, and its answer (apiResult, viewCallResult) settles
// the promise.
function createPendingCalls(send) {
  let nextCallbackId = 1;
  const pendingCalls = new Map();

  // Sends the message that message(callbackId) makes; resolves with the result.
  function start(message) {
    return new Promise(function (resolve, reject) {
      const callbackId = nextCallbackId++;
      pendingCalls.set(callbackId, { resolve: resolve, reject: reject });
      send(message(callbackId));
    });
  }

  function settle(message) {
    const pending = pendingCalls.get(message.callbackId);
    if (!pending) return;
    pendingCalls.delete(message.callbackId);
    if (message.ok) pending.resolve(message.result);
    else pending.reject(new Error(message.error || 'failed'));
  }

  return { start: start, settle: settle };
}
