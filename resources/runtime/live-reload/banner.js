// Runs in the app shell page.  Problems that the frames report while the app
// runs show in a banner at the bottom of the tab that can be closed, the
// last five of them.  An error shows at its first place in the app's own
// code, with that line of code, and the frames of its stack that are the
// app's; the runtime's own frames wait behind a "Show all" button.  Every
// text goes in as text, never as markup.
// The server appends the call.
(function () {
  var banner = null;
  function element(tag, text, style) {
    var node = document.createElement(tag);
    if (text) node.textContent = text;
    if (style) node.setAttribute('style', style);
    return node;
  }
  function open() {
    banner = element('div', '', 'position:fixed;left:8px;right:8px;bottom:8px;' +
      'z-index:2147483646;max-height:40%;overflow:auto;padding:10px 36px 10px 12px;' +
      'border-radius:6px;background:#b3261e;color:#fff;font:12px/1.45 monospace;' +
      'white-space:pre-wrap;box-shadow:0 2px 10px rgba(0,0,0,.3)');
    banner.id = 'qvapkg-runtime-error';
    banner.setAttribute('role', 'alert');
    var close = element('button', '\u00d7', 'position:absolute;top:4px;right:6px;border:0;' +
      'background:none;color:#fff;font-size:20px;cursor:pointer');
    close.setAttribute('aria-label', 'Close');
    close.addEventListener('click', function () { banner.remove(); banner = null; });
    banner.appendChild(close);
    banner.appendChild(document.createElement('div'));
    (document.body || document.documentElement).appendChild(banner);
  }
  // The stack's frames: the app's own shown, the others behind a button.
  function stackList(frames) {
    var list = element('div');
    var hidden = [];
    frames.forEach(function (frame) {
      var line = element('div', '  ' + String(frame.text));
      if (!frame.own) {
        line.hidden = true;
        hidden.push(line);
      }
      list.appendChild(line);
    });
    if (hidden.length) {
      var more = element('button', 'Show all ' + frames.length + ' frames',
        'margin-top:4px;border:1px solid #fff;border-radius:4px;background:none;color:#fff;' +
        'font:inherit;cursor:pointer');
      var showing = false;
      more.setAttribute('aria-expanded', 'false');
      more.addEventListener('click', function () {
        showing = !showing;
        hidden.forEach(function (line) { line.hidden = !showing; });
        more.setAttribute('aria-expanded', String(showing));
        more.textContent = showing ? 'Show the app\'s frames only' : 'Show all ' + frames.length + ' frames';
      });
      list.appendChild(more);
    }
    return list;
  }
  /**
   * @param {string} where the frame that reported it ("service", "pages/a/a")
   * @param {string} text the problem's first line
   * @param {{place?: string, frame?: string, stack?: Array<{text: string, own: boolean}>}} [located]
   *   what the server found of it in the app's sources
   */
  window.__qvapkgShowProblem__ = function (where, text, located) {
    if (!banner) open();
    var list = banner.lastChild;
    var item = element('div');
    item.appendChild(element('div', '[' + where + '] ' + text));
    if (located && located.place) item.appendChild(element('div', 'at ' + located.place));
    if (located && located.frame) item.appendChild(element('div', String(located.frame), 'margin:4px 0'));
    if (located && Array.isArray(located.stack) && located.stack.length) item.appendChild(stackList(located.stack));
    list.appendChild(item);
    while (list.childNodes.length > 5) list.removeChild(list.firstChild);
  };
})
