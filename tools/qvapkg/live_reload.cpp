/*
 * Holds the outcome of the latest build, wakes whoever waits for the next one, and adds to served
 * pages the scripts that act on it. PublishBuild and PublishFailure change the state and its
 * version under mutex_, then NotifySubscribers runs the waiting callbacks. In the browser, the
 * watching script polls with the version it knows and restyles, reloads or shows the problems. In
 * the other direction, the reporter script posts console output and errors, which
 * ReportFromBrowser translates with the latest good build's source map and writes to the terminal
 * under a mutex of its own.
 */
#include "live_reload.h"

#include <json/json.h>

#include <utility>

#include "compiler/script_text.h"
#include "rules/entry_names.h"

namespace qvapkg::tool {
namespace {

// Runs in the app shell page.  It starts from the state the page was served
// with and waits for the next version.  A new build of styles only goes
// into the open pages as they are; any other new build reloads the app,
// which then reopens the same pages (the stack is kept in sessionStorage
// for the page's next load); a failed build shows its problems over the
// app, which stays as it was.  Problems that the frames report while the
// app runs show in a banner that can be closed.
constexpr std::string_view kWatchScript = R"JS(
(function (served) {
  var overlay = null;
  var banner = null;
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
  window.__qvapkgShowProblem__ = function (where, text) {
    if (!banner) {
      banner = document.createElement('div');
      banner.id = 'qvapkg-runtime-error';
      banner.setAttribute('role', 'alert');
      banner.setAttribute('style', 'position:fixed;left:8px;right:8px;bottom:8px;' +
        'z-index:2147483646;max-height:40%;overflow:auto;padding:10px 36px 10px 12px;' +
        'border-radius:6px;background:#b3261e;color:#fff;font:12px/1.45 monospace;' +
        'white-space:pre-wrap;box-shadow:0 2px 10px rgba(0,0,0,.3)');
      var close = document.createElement('button');
      close.textContent = '\u00d7';
      close.setAttribute('aria-label', 'Close');
      close.setAttribute('style', 'position:absolute;top:4px;right:6px;border:0;' +
        'background:none;color:#fff;font-size:20px;cursor:pointer');
      close.addEventListener('click', function () { banner.remove(); banner = null; });
      banner.appendChild(close);
      banner.appendChild(document.createElement('div'));
      (document.body || document.documentElement).appendChild(banner);
    }
    var list = banner.lastChild;
    var line = document.createElement('div');
    line.textContent = '[' + where + '] ' + text;
    list.appendChild(line);
    while (list.childNodes.length > 5) list.removeChild(list.firstChild);
  };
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
})()JS";

// Runs first in every page of the app (shell, service, views).  The app
// shell page takes back the page stack that the watching script kept before
// it reloaded.  Every page sends its console output, uncaught errors and
// unhandled rejections to the terminal, in batches that stay below the
// server's limit, and shows its errors in the shell's banner.
constexpr std::string_view kReporterScript = R"JS(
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
    var size = 16;
    while (queue.length) {
      var length = JSON.stringify(queue[0]).length + 1;
      if (batch.length && size + length > BATCH) break;
      batch.push(queue.shift());
      size += length;
    }
    if (!batch.length) return;
    fetch('/.qvapkg/log', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ entries: batch })
    }).catch(function () {});
    if (queue.length) timer = setTimeout(flush, 20);
  }
  function __qvapkgReport(level, text, at, stack) {
    if (queue.length >= 500) return;
    queue.push({ frame: frame, level: level, text: cut(text), at: at || '', stack: cut(stack || '') });
    if (!timer) timer = setTimeout(flush, 20);
  }
  function banner(text) {
    try {
      if (window.top.__qvapkgShowProblem__) window.top.__qvapkgShowProblem__(frame, text);
    } catch (e) {}
  }
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
    var original = console[level];
    if (typeof original !== 'function') return;
    console[level] = function __qvapkgReportConsole() {
      var text = Array.prototype.map.call(arguments, describe).join(' ');
      __qvapkgReport(level, text, caller(new Error().stack));
      if (level === 'error') banner(text.split('\n')[0]);
      return original.apply(this, arguments);
    };
  });
  window.addEventListener('error', function (event) {
    var error = event.error;
    var text = 'Uncaught ' + (error && error.name ? error.name + ': ' + error.message : event.message);
    var at = event.filename ? event.filename + ':' + event.lineno + ':' + event.colno : '';
    __qvapkgReport('uncaught', text, at, error && error.stack);
    banner(text);
  });
  window.addEventListener('unhandledrejection', function (event) {
    var reason = event.reason;
    var text = 'Unhandled promise rejection: ' +
      (reason instanceof Error ? reason.name + ': ' + reason.message : describe(reason));
    __qvapkgReport('rejection', text, reason instanceof Error ? caller('\n' + reason.stack) : '',
      reason instanceof Error ? reason.stack : '');
    banner(text);
  });
})()JS";

// script ends in the call of its function, which argument completes.
std::string ScriptElement(std::string_view script, const std::string& argument) {
  std::string element = "<script>";
  element += script;
  // The last ")" of each raw string belongs to its delimiter, so the script text stops at "})(".
  // For the reporter, the argument ")" makes that "})();"; for the watcher, the state comes in
  // between as the value of served.
  element += argument + ";</script>\n";
  return element;
}

std::string WatchScriptElement(const BuildState& state) {
  // The state goes in as JSON data in which no "<" is left, so that no text
  // of a message ("</script>", or "<!--" followed by "<script") can end the
  // element early or change how the browser reads the rest of it.
  return ScriptElement(kWatchScript, compiler::JsonForInlineScript(BuildStateValue(state)) + ")");
}

// Text from a page, made safe for a terminal: no control characters but
// line feeds and tabs, and at most a few kilobytes.
std::string TerminalText(const std::string& text) {
  constexpr std::size_t kLimit = 8192;
  std::string out;
  // The type is unsigned so that bytes from 0x80 up pass and UTF-8 text stays readable; as
  // negative values they would all become "?". An escape byte (0x1B) does become "?".
  for (unsigned char c : text.substr(0, kLimit)) {
    if (c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F)) out += static_cast<char>(c);
    else out += '?';
  }
  // The limit counts bytes of the input, so a cut text comes out as 8192 bytes and the three dots.
  if (text.size() > kLimit) out += "...";
  return out;
}

// Takes any char value, also a negative one, which std::isdigit does not allow.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Every place "URL/app-service.js:LINE:COLUMN" in the text, the URL and an
// optional query included, named by the source file, line and column it
// came from.
std::string WithSourcePlaces(const std::string& text, const compiler::SourceMap* map) {
  // Without a map there is nothing to translate with, and the places stay as the browser gave
  // them.
  if (map == nullptr) return text;
  constexpr std::string_view kScript = kServiceScriptEntry;
  std::string out;
  // Everything before this position of text is already in out, as it was or replaced. Since text
  // itself is never changed, positions found in it stay valid.
  std::size_t copied = 0;
  for (std::size_t at = text.find(kScript); at != std::string::npos;
       at = text.find(kScript, at + 1)) {
    std::size_t end = at + kScript.size();
    // Skips a query up to the ":" before the line number. A space or ")" ends the search too, so
    // that a URL without a place does not take numbers from the words after it.
    if (end < text.size() && text[end] == '?') {
      while (end < text.size() && text[end] != ':' && text[end] != ' ' && text[end] != ')') ++end;
    }
    int numbers[2] = {0, 0};
    bool ok = true;
    // The first pass reads ":LINE" and the second ":COLUMN", so ":12:7" gives 12 and 7. Each needs
    // a colon and at least one digit; with ":12" alone the second pass fails and the text is left
    // as it is.
    for (int& number : numbers) {
      if (end >= text.size() || text[end] != ':' || end + 1 >= text.size() ||
          !IsDigit(text[end + 1])) {
        ok = false;
        break;
      }
      ++end;
      // The bound keeps the value within an int: the last step starts from at most 99999999 and
      // gives at most 999999999.
      while (end < text.size() && IsDigit(text[end]) && number < 100000000) {
        number = number * 10 + (text[end++] - '0');
      }
    }
    if (!ok) continue;
    const std::optional<compiler::SourcePlace> place = map->Place(numbers[0], numbers[1]);
    // A place the map does not know is left alone; copied has not moved, so a later append brings
    // it over unchanged.
    if (!place) continue;
    std::size_t start = at;
    while (start > copied && text[start - 1] != ' ' && text[start - 1] != '(' &&
           text[start - 1] != '\n' && text[start - 1] != '@') {
      --start;
    }
    out.append(text, copied, start - copied);
    out += place->file + ":" + std::to_string(place->line) + ":" + std::to_string(place->column);
    copied = end;
    // The loop searches from at + 1, which is now the first character after the column.
    at = end - 1;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace

void LiveReload::PublishBuild(const std::string& key, bool styles_only,
                              std::shared_ptr<const compiler::SourceMap> source_map) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Goes up even when the key is the same as before, since waiters compare versions and not
    // keys.
    ++state_.version;
    state_.key = key;
    state_.messages.clear();
    state_.styles_only = styles_only;
    // Replaced under the same lock as the key, so that the map and the key belong to the same
    // build for anyone who holds the lock.
    source_map_ = std::move(source_map);
  }
  // Called after the block has released mutex_: NotifySubscribers takes it again, and a std::mutex
  // locked twice by one thread would hang or worse.
  NotifySubscribers();
}

// Leaves key and source_map_ as they are: the pages keep running the last good build, and their
// reports must still be translated with its map.
void LiveReload::PublishFailure(std::vector<std::string> messages) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++state_.version;
    state_.messages = std::move(messages);
    // A tab that missed the good build before this failure sees a new key here. With the flag off
    // it reloads instead of only taking new styles.
    state_.styles_only = false;
  }
  NotifySubscribers();
}

BuildState LiveReload::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so the caller can read it without the lock while builds go on.
  return state_;
}

void LiveReload::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before the waiters are collected, so none is lost: a subscriber is either in the map
    // already and gets woken, or comes later and finds closed_ set. The version does not change,
    // so a woken waiter may find the one it already had.
    closed_ = true;
  }
  NotifySubscribers();
}

// Calls notify at most once. When there is something to tell already, that happens on the caller's
// thread before this returns, so notify must not need the returned number or a lock the caller
// holds.
LiveReload::Subscription LiveReload::Subscribe(std::uint64_t since,
                                               std::function<void()> notify) {
  std::unique_lock<std::mutex> lock(mutex_);
  const Subscription subscription = ++next_subscription_;
  // Tests for a difference, not for a newer version: a tab that still asks with since=7 after the
  // server restarted at version 1 is answered at once. Testing and storing under one lock keeps a
  // build published in between from being missed.
  if (closed_ || state_.version != since) {
    // Released first, because notify may call Current or another method that takes mutex_.
    lock.unlock();
    notify();
    // This number was never stored, so passing it to Unsubscribe does nothing.
    return subscription;
  }
  subscribers_.emplace(subscription, std::move(notify));
  return subscription;
}

void LiveReload::Unsubscribe(Subscription subscription) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An unknown or already notified number is ignored. A callback that NotifySubscribers has
  // already taken out may still run after this returns, so what it uses must live long enough.
  subscribers_.erase(subscription);
}

// Every subscriber waits for the version it subscribed with, and any change
// moves the version past it; the callbacks run outside the lock so that they
// may call back in.
void LiveReload::NotifySubscribers() {
  std::map<Subscription, std::function<void()>> waiting;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Emptying the map is what makes each callback run once. One that subscribes again goes into
    // the new map and not into the one being walked below.
    waiting.swap(subscribers_);
  }
  for (auto& [subscription, notify] : waiting) notify();
}

void LiveReload::ReportFromBrowser(std::string_view body) {
  std::shared_ptr<const compiler::SourceMap> map;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Sharing ownership keeps this map alive while a new build replaces source_map_, and lets the
    // translation run without the lock.
    map = source_map_;
  }
  Json::Value report;
  Json::CharReaderBuilder builder;
  builder.strictMode(&builder.settings_);
  // Must come after strictMode, which writes all the settings anew, this one included.
  builder["stackLimit"] = 64;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string lines;
  // The order of the tests matters: jsoncpp lets members be looked up by name only in an object,
  // so isObject has to come before the use of "entries".
  if (!reader->parse(body.data(), body.data() + body.size(), &report, &errors) ||
      !report.isObject() || !report["entries"].isArray()) {
    lines = "[browser] a page sent a report that is not {\"entries\": [...]}\n";
  } else {
    for (const Json::Value& entry : report["entries"]) {
      if (!entry.isObject()) continue;
      // A member that is missing or not a string counts as empty, so an incomplete entry still
      // gives a line. Text is cut and cleaned here, before places are translated.
      const auto member = [&](const char* name) {
        const Json::Value& value = entry[name];
        return value.isString() ? TerminalText(value.asString()) : std::string();
      };
      const std::string at = WithSourcePlaces(member("at"), map.get());
      std::string level = member("level");
      // Keeps the two kinds of error apart: an uncaught one prints as "error", a call of
      // console.error as "console.error".
      if (level == "uncaught" || level == "rejection") level = "error";
      else if (!level.empty()) level = "console." + level;
      // Place "a.js:3:5", frame "service", level "warn" and text "x" give "a.js:3:5: [service]
      // console.warn: x". Empty parts drop out along with their colons.
      std::string line = at.empty() ? "" : at + ": ";
      line += "[" + member("frame") + "] " + (level.empty() ? "" : level + ": ");
      line += WithSourcePlaces(member("text"), map.get());
      // A stack's first line repeats the message.
      const std::string stack = member("stack");
      const std::size_t frames = stack.find('\n');
      // The part taken starts with the line feed itself, so the frames begin on a line of their
      // own. A stack of a single line adds nothing.
      if (frames != std::string::npos) line += WithSourcePlaces(stack.substr(frames), map.get());
      // Every line of the entry after the first is indented under it.
      for (std::size_t nl = line.find('\n'); nl != std::string::npos; nl = line.find('\n', nl + 1)) {
        line.insert(nl + 1, "    ");
      }
      lines += line + "\n";
    }
  }
  // The whole report goes out in one write, so that reports from several frames do not mix. With a
  // mutex apart from mutex_, a slow terminal does not hold up those who read or publish the state.
  std::lock_guard<std::mutex> lock(terminal_mutex_);
  terminal_ << lines << std::flush;
}

// The watching script reads these member names, so a change here needs the same change in
// kWatchScript.
Json::Value BuildStateValue(const BuildState& state) {
  Json::Value value(Json::objectValue);
  value["version"] = Json::UInt64(state.version);
  value["key"] = state.key;
  value["stylesOnly"] = state.styles_only;
  // Set even when there are no messages, because the script reads messages.length and would fail
  // on a missing member.
  value["messages"] = Json::Value(Json::arrayValue);
  for (const std::string& message : state.messages) value["messages"].append(message);
  return value;
}

std::string BuildStateJson(const BuildState& state) {
  // Plain JSON for a response body. Inside a script element the state needs JsonForInlineScript,
  // as in WatchScriptElement.
  return compiler::CompactJson(BuildStateValue(state));
}

// Only the shell at "/" gets the watching script, so one poll serves the whole app; the reporter
// goes into the page whatever its path.
std::string WithLiveReloadScript(const std::string& page, const BuildState& state,
                                 std::string_view path) {
  std::string result = page;
  if (path == "/") {
    // Takes the last "</body>", since a script earlier in the page may hold the same text. A page
    // without one gets the script at its end.
    const std::size_t body_end = result.rfind("</body>");
    result.insert(body_end == std::string::npos ? result.size() : body_end,
                  WatchScriptElement(state));
  }
  const std::size_t head = result.find("<head>");
  // 6 is the length of "<head>". Right after it, the reporter runs before the page's own scripts
  // and can catch their first errors.
  result.insert(head == std::string::npos ? 0 : head + 6, ScriptElement(kReporterScript, ")"));
  return result;
}

// The script compares keys: while the state's key is empty it only shows the messages, and the
// first key that is not empty counts as a new build.
std::string NoBuildYetPage(const BuildState& state) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\">"
         "<title>Build failed</title></head><body>\n" +
         WatchScriptElement(state) + "</body></html>\n";
}

}  // namespace qvapkg::tool
