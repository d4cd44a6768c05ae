// Network: a non-empty RequestDomain list admits only its hosts.

function hostOfEntry(entry) {
  const text = String(entry).trim().toLowerCase();
  if (text.includes('://')) {
    try {
      return new URL(text).host;
    } catch (e) {
      return text;
    }
  }
  return text.replace(/\/+$/, '');
}

function checkRequestDomain(url, domains, base) {
  let parsed;
  try {
    parsed = new URL(url, base);
  } catch (e) {
    return 'request refused: "' + url + '" is not a valid URL';
  }
  if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') {
    return 'request refused: only http and https URLs can be requested, not "' + url + '"';
  }
  if (!Array.isArray(domains) || domains.length === 0) return null;
  const host = parsed.host.toLowerCase();
  if (domains.some(function (d) { return hostOfEntry(d) === host; })) return null;
  return 'request refused: ' + host + ' is not in RequestDomain (' + domains.join(', ') + ')';
}

// The request headers that HTTPSetting lets through: in "WhiteList" mode
// only those named in HeaderWhiteList, otherwise all but those named in
// HeaderBlackList. Names compare without regard to case.
function filterHeaders(headers, httpSetting) {
  const setting = httpSetting || {};
  const lower = function (list) {
    return (Array.isArray(list) ? list : []).map(function (h) { return String(h).toLowerCase(); });
  };
  const white = lower(setting.HeaderWhiteList);
  const black = lower(setting.HeaderBlackList);
  const out = {};
  for (const name of Object.keys(headers || {})) {
    const key = name.toLowerCase();
    const allowed = setting.HTTPHeaderMode === 'WhiteList' ? white.includes(key) : !black.includes(key);
    if (allowed) out[name] = String(headers[name]);
  }
  return out;
}

// Runs at most limit tasks (functions returning promises) at a time; the
// others wait in order.
function createLimiter(limit) {
  let running = 0;
  const waiting = [];
  function next() {
    if (running >= limit || waiting.length === 0) return;
    const job = waiting.shift();
    running++;
    Promise.resolve().then(job.task).then(job.resolve, job.reject).finally(function () {
      running--;
      next();
    });
  }
  return function (task) {
    return new Promise(function (resolve, reject) {
      waiting.push({ task: task, resolve: resolve, reject: reject });
      next();
    });
  };
}

// The page objects of getCurrentPages(): those of the shell's page stack,
// bottom first, so that the page on screen is the last. A page whose
