// Promise-or-callback calling convention of the qv API.

function withCallbacks(run) {
  return function (options) {
    const opts = options || {};
    const promise = Promise.resolve().then(function () { return run(opts); });
    promise.then(function (result) {
      if (typeof opts.success === 'function') opts.success(result);
      if (typeof opts.complete === 'function') opts.complete(result);
    }, function (error) {
      const failure = error instanceof Error ? error : new Error(String(error));
      failure.errMsg = failure.message;
      if (typeof opts.fail === 'function') opts.fail(failure);
      if (typeof opts.complete === 'function') opts.complete(failure);
    });
    // Callers that pass callbacks do not have to handle the promise.
    if (opts.success || opts.fail || opts.complete) promise.catch(function () {});
    return promise;
  };
}
