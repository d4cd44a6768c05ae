// Runs first in every page of the app (shell, service, views).  The app
// shell page takes back the page stack that the watching script kept before
// it reloaded.  Every page sends its console output, uncaught errors and
// unhandled rejections to the terminal, in batches that stay below the
// server's limit, and shows its errors in the shell's banner with what the
// server's answer says of them: the first place in the app's own code, that
// line of code and the stack's frames (banner.js).
// The server appends the call.
(function () {
  if (window.__qvapkgReporter__) return;
  window.__qvapkgReporter__ = true;
  var path = location.pathname;
  if (path === '/') {
    try {
      var kept = sessionStorage.getItem('qvapkg:stack');
      sessionStorage.removeItem('qvapkg:stack');
      if (kept) window.__qvLaunchStack__ = JSON.parse(kept);
    } catch (e) {}
  }
  var frame = path === '/' ? 'shell' : path === '/appservice' ? 'service'
    : path.replace(/^\/app\//, '').replace(/\.qvml$/, '');
  var queue = [];
  var bannered = []; // for each entry of queue, the text the banner shows, or ''
  var timer = null;
  var BATCH = 60000, TEXT = 8000;
  function cut(text) { return text.length > TEXT ? text.slice(0, TEXT) + '...' : text; }
  function describe(value) {
    try {
      if (value instanceof Error) return value.stack || String(value);
      if (typeof value === 'string') return value;
      var json = JSON.stringify(value);
      return json === undefined ? String(value) : json;
    } catch (e) {
      return String(value);
    }
  }
  // The first place of a stack outside this script: the caller's.
  function caller(stack) {
    var lines = String(stack || '').split('\n');
    for (var i = 1; i < lines.length; i++) {
      var match = /([^\s()]+:\d+:\d+)\)?\s*$/.exec(lines[i]);
      if (match && lines[i].indexOf('__qvapkgReport') < 0) return match[1];
    }
    return '';
  }
  function flush() {
    timer = null;
    var batch = [];
    var texts = [];
    var size = 16;
    while (queue.length) {
      var length = JSON.stringify(queue[0]).length + 1;
      if (batch.length && size + length > BATCH) break;
      batch.push(queue.shift());
      texts.push(bannered.shift());
      size += length;
    }
    if (!batch.length) return;
    fetch('/.qvapkg/log', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ entries: batch })
    }).then(function (response) {
      return response.ok ? response.json() : null;
    }).catch(function () {
      return null;
    }).then(function (answer) {
      var located = answer && Array.isArray(answer.entries) ? answer.entries : [];
      texts.forEach(function (text, i) { if (text) banner(text, located[i]); });
    });
    if (queue.length) timer = setTimeout(flush, 20);
  }
  // shown: the text the banner shows once the server has answered, or ''.
  function __qvapkgReport(level, text, at, stack, shown) {
    if (queue.length >= 500) return;
    queue.push({ frame: frame, level: level, text: cut(text), at: at || '', stack: cut(stack || '') });
    bannered.push(shown || '');
    if (!timer) timer = setTimeout(flush, 20);
  }
  function banner(text, located) {
    try {
      if (window.top.__qvapkgShowProblem__) window.top.__qvapkgShowProblem__(frame, text, located || null);
    } catch (e) {}
  }
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
    var original = console[level];
    if (typeof original !== 'function') return;
    console[level] = function __qvapkgReportConsole() {
      var text = Array.prototype.map.call(arguments, describe).join(' ');
      __qvapkgReport(level, text, caller(new Error().stack), '', level === 'error' ? text.split('\n')[0] : '');
      return original.apply(this, arguments);
    };
  });
  window.addEventListener('error', function (event) {
    var error = event.error;
    var text = 'Uncaught ' + (error && error.name ? error.name + ': ' + error.message : event.message);
    var at = event.filename ? event.filename + ':' + event.lineno + ':' + event.colno : '';
    __qvapkgReport('uncaught', text, at, error && error.stack, text);
  });
  window.addEventListener('unhandledrejection', function (event) {
    var reason = event.reason;
    var text = 'Unhandled promise rejection: ' +
      (reason instanceof Error ? reason.name + ': ' + reason.message : describe(reason));
    __qvapkgReport('rejection', text, reason instanceof Error ? caller('\n' + reason.stack) : '',
      reason instanceof Error ? reason.stack : '', text);
  });
})
