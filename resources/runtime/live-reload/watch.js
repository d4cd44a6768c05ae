// Runs in the app shell page.  It starts from the state the page was served
// with and waits for the next version.  A new build whose changes the open
// pages can take as they are (templates, styles, page and component
// scripts: the server says which) goes into them in place; any other new
// build, or one that a page cannot take, reloads the app, which then
// reopens the same pages, with their data where the service handed it over
// (the stack is kept in sessionStorage for the page's next load); a failed
// build shows its problems over the app, which
// stays as it was.  (banner.js shows what the frames report while the app
// runs.)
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
  // The new styles, which the server sends with the build, into each open
  // page; throws, changing none, when a page cannot take them.
  function restyle(texts) {
    var frames = Array.prototype.slice.call(document.querySelectorAll('iframe.view-frame'));
    var pages = texts && texts.pages;
    if (!texts || typeof texts.app !== 'string' || !pages) throw new Error('no styles in the new build');
    var views = frames.map(function (frame) {
      var view = frame.contentWindow && frame.contentWindow.__qvView__;
      var path = String(frame.contentWindow && frame.contentWindow.__path__ || '').replace(/^\/+/, '');
      if (!view || !view.restyle || !path || !Object.prototype.hasOwnProperty.call(pages, path) ||
          typeof pages[path] !== 'string') {
        throw new Error('a page cannot take new styles');
      }
      return { view: view, style: pages[path] };
    });
    views.forEach(function (v) { v.view.restyle(texts.app, v.style); });
  }
  // The new templates and scripts, into the service and every open page:
  // the templates come with the news (the page frame, as data), the
  // scripts the service fetches from this server's new build itself.
  function swap(build, change) {
    var shell = window.__qvShell__;
    if (!change.templates && !change.scripts.length) return Promise.resolve();
    if (!shell || !shell.hotSwap) return Promise.reject(new Error('the app cannot take changes in place'));
    return new Promise(function (resolve, reject) {
      var timer = setTimeout(function () { reject(new Error('a page did not take the change')); }, 5000);
      shell.hotSwap({
        build: build, templates: change.templates, scripts: change.scripts, frame: change.pageFrame
      }, function (ok, kept) {
        clearTimeout(timer);
        if (ok) { resolve(); return; }
        var error = new Error('a page cannot take the change in place');
        error.kept = kept;
        reject(error);
      });
    });
  }
  // The pages come back after the reload, with the data they had when the
  // service handed it over (failed: the reason a swap failed), or without
  // it when that is more than the tab's storage holds.
  function reload(failed) {
    var shell = window.__qvShell__;
    var kept = failed && failed.kept;
    try {
      if (shell && shell.stack) {
        try {
          sessionStorage.setItem('qvapkg:stack', JSON.stringify(shell.stack(kept)));
        } catch (e) {
          if (!kept) throw e;
          sessionStorage.setItem('qvapkg:stack', JSON.stringify(shell.stack()));
        }
      }
    } catch (e) {}
    location.reload();
  }
  // Any other reload takes the pages' data from the service first, or goes
  // without it when the service does not answer soon.
  function keepAndReload() {
    var shell = window.__qvShell__;
    if (!shell || !shell.keep) { reload(); return; }
    var done = false;
    var finish = function (kept) {
      if (done) return;
      done = true;
      clearTimeout(timer);
      reload({ kept: kept });
    };
    var timer = setTimeout(function () { finish(undefined); }, 1000);
    shell.keep(finish);
  }
  function wait(since) {
    fetch('/.qvapkg/watch?since=' + since, { cache: 'no-store' })
      .then(function (response) {
        if (!response.ok) throw new Error('status ' + response.status);
        return response.json();
      })
      .then(function (state) {
        if (state.key && state.key !== served.key) {
          var change = state.inPlace;
          if (!change) { keepAndReload(); return; }
          Promise.resolve().then(function () {
            if (change.styles) restyle(change.styleTexts);
            return swap(state.version, change);
          }).then(function () {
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
