// The APIs that the service frame asks the shell to carry out.
//
// shell: navigate(openType, url, delta), overlays, setTitle(title), recorder()
// (the recording object of recorder.js, or undefined).

function createShellApis(shell) {
  let recording = null;
  const overlays = shell.overlays;
  return {
    navigateTo: function (a) { shell.navigate('navigateTo', a.url); },
    redirectTo: function (a) { shell.navigate('redirectTo', a.url); },
    switchTab: function (a) { shell.navigate('switchTab', a.url); },
    reLaunch: function (a) { shell.navigate('reLaunch', a.url); },
    navigateBack: function (a) { shell.navigate('navigateBack', '', a.delta); },
    showToast: function (a) { overlays.showToast(a, false); },
    hideToast: function () { overlays.hideToast('toast'); },
    showLoading: function (a) { overlays.showToast(a, true); },
    hideLoading: function () { overlays.hideToast('loading'); },
    showModal: overlays.showModal,
    showActionSheet: overlays.showActionSheet,
    setNavigationBarTitle: function (a) { shell.setTitle(String(a.title)); },
    startRecord: function () {
      const recorder = shell.recorder();
      if (!recorder) throw new Error('startRecord: recording is not available in this browser');
      if (recording) throw new Error('startRecord: a recording is already running');
      recording = recorder.start();
      return recording.then(function () { return {}; }, function (error) {
        recording = null;
        throw new Error('startRecord: ' + error.message);
      });
    },
    stopRecord: function () {
      if (!recording) throw new Error('stopRecord: no recording is running');
      const running = recording;
      recording = null;
      return running.then(function (recorder) { return recorder.stop(); });
    }
  };
}

// Runs one API call and answers it with its result or its error.
function callApi(apis, message, reply) {
  const fn = Object.prototype.hasOwnProperty.call(apis, message.api) ? apis[message.api] : null;
  Promise.resolve().then(function () {
    if (!fn) throw new Error('unknown API "' + message.api + '"');
    return fn(message.args || {});
  }).then(function (result) {
    reply({ sdkName: MESSAGES.apiResult, callbackId: message.callbackId, ok: true, result: result === undefined ? {} : result });
  }, function (error) {
    reply({ sdkName: MESSAGES.apiResult, callbackId: message.callbackId, ok: false, error: error.message });
  });
}
