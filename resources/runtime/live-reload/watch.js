// Runs in the app shell page.  It starts from the state the page was served
// with and waits for the next version.  A new build of styles only goes
// into the open pages as they are; any other new build reloads the app,
// which then reopens the same pages (the stack is kept in sessionStorage
// for the page's next load); a failed build shows its problems over the
// app, which stays as it was.  (banner.js shows what the frames report
// while the app runs.)
// The server appends the call, with the build state that the page was
// served with as its argument.
(function (served) {
  var overlay = null;
  function show(state) {
    if (!state.messages.length) {
      if (overlay) { overlay.remove(); overlay = null; }
      return;
    }
    if (!overlay) {
      overlay = document.createElement('div');
      overlay.id = 'qvapkg-build-error';
      overlay.setAttribute('style', 'position:fixed;inset:0;z-index:2147483647;' +
        'overflow:auto;margin:0;padding:16px;background:rgba(24,24,24,.94);' +
        'color:#f3f3f3;font:13px/1.5 monospace;white-space:pre-wrap');
      (document.body || document.documentElement).appendChild(overlay);
    }
    overlay.textContent = 'Build failed; the app shows the last good build.\n\n' +
      state.messages.join('\n') + '\n\nSave a fix and this page updates by itself.';
  }
  // The style text that the build passes to call: JSON data in which no
  // "<" is left, so that the end of the call's own script element is the
  // first end that follows it.
  function styleArgument(text, call, end) {
    var at = text.indexOf(call + '(');
    var stop = end === undefined ? text.lastIndexOf(');') : text.indexOf(');' + end, at);
    if (at < 0 || stop < at) throw new Error('no ' + call + ' in the new build');
    return JSON.parse(text.slice(at + call.length + 1, stop));
  }
  function fetchText(path) {
    return fetch(path, { cache: 'no-store' }).then(function (response) {
      if (!response.ok) throw new Error(path + ': status ' + response.status);
      return response.text();
    });
  }
  // The new styles, into each open page; false when a page cannot take them.
  function restyle() {
    var frames = Array.prototype.slice.call(document.querySelectorAll('iframe.view-frame'));
    return fetchText('/app-qvss.js').then(function (appScript) {
      var appStyle = styleArgument(appScript, '__qvView__.setAppStyle');
      return Promise.all(frames.map(function (frame) {
        var view = frame.contentWindow && frame.contentWindow.__qvView__;
        var path = String(frame.contentWindow && frame.contentWindow.__path__ || '').replace(/^\/+/, '');
        if (!view || !view.restyle || !path) throw new Error('a page cannot take new styles');
        return fetchText('/' + path + '.html').then(function (page) {
          view.restyle(appStyle, styleArgument(page, '__qvView__.setPageStyle', '<\/script>'));
        });
      }));
    });
  }
  function reload() {
    var shell = window.__qvShell__;
    try {
      if (shell && shell.stack) sessionStorage.setItem('qvapkg:stack', JSON.stringify(shell.stack()));
    } catch (e) {}
    location.reload();
  }
  function wait(since) {
    fetch('/.qvapkg/watch?since=' + since, { cache: 'no-store' })
      .then(function (response) {
        if (!response.ok) throw new Error('status ' + response.status);
        return response.json();
      })
      .then(function (state) {
        if (state.key && state.key !== served.key) {
          if (!state.stylesOnly) { reload(); return; }
          restyle().then(function () {
            served.key = state.key;
            show(state);
            wait(state.version);
          }, reload);
          return;
        }
        show(state);
        wait(state.version);
      }, function () {
        // The server stopped or restarts: try again a little later.
        setTimeout(function () { wait(since); }, 500);
      });
  }
  if (document.body) show(served);
  else document.addEventListener('DOMContentLoaded', function () { show(served); });
  wait(served.version);
})
