#include "live_reload.h"

#include <json/json.h>

#include <utility>

#include "compiler/script_text.h"

namespace qvapkg::tool {
namespace {

// Runs in the app shell page.  It starts from the state the page was served
// with, waits for the next version, and either reloads (a new good build) or
// shows the problems of a failed one over the app, which stays as it was.
constexpr std::string_view kWatchScript = R"JS(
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
  function wait(since) {
    fetch('/.qvapkg/watch?since=' + since, { cache: 'no-store' })
      .then(function (response) {
        if (!response.ok) throw new Error('status ' + response.status);
        return response.json();
      })
      .then(function (state) {
        if (state.key && state.key !== served.key) { location.reload(); return; }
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

std::string ScriptElement(const BuildState& state) {
  // The state goes in as JSON data in which no "<" is left, so that no text
  // of a message ("</script>", or "<!--" followed by "<script") can end the
  // element early or change how the browser reads the rest of it.
  std::string element = "<script>";
  element += kWatchScript;
  element += compiler::JsonForInlineScript(BuildStateValue(state)) + ");</script>\n";
  return element;
}

}  // namespace

void LiveReload::PublishBuild(const std::string& key, bool styles_only) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++state_.version;
    state_.key = key;
    state_.messages.clear();
    state_.styles_only = styles_only;
  }
  changed_.notify_all();
}

void LiveReload::PublishFailure(std::vector<std::string> messages) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++state_.version;
    state_.messages = std::move(messages);
    state_.styles_only = false;
  }
  changed_.notify_all();
}

BuildState LiveReload::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

BuildState LiveReload::WaitForChange(std::uint64_t since,
                                     std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, timeout,
                    [&] { return closed_ || state_.version != since; });
  return state_;
}

void LiveReload::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

Json::Value BuildStateValue(const BuildState& state) {
  Json::Value value(Json::objectValue);
  value["version"] = Json::UInt64(state.version);
  value["key"] = state.key;
  value["stylesOnly"] = state.styles_only;
  value["messages"] = Json::Value(Json::arrayValue);
  for (const std::string& message : state.messages) value["messages"].append(message);
  return value;
}

std::string BuildStateJson(const BuildState& state) {
  return compiler::CompactJson(BuildStateValue(state));
}

std::string WithLiveReloadScript(const std::string& page, const BuildState& state) {
  std::string result = page;
  const std::size_t body_end = result.rfind("</body>");
  result.insert(body_end == std::string::npos ? result.size() : body_end,
                ScriptElement(state));
  return result;
}

std::string NoBuildYetPage(const BuildState& state) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\">"
         "<title>Build failed</title></head><body>\n" +
         ScriptElement(state) + "</body></html>\n";
}

}  // namespace qvapkg::tool
