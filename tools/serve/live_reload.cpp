#include "serve/live_reload.h"

#include <json/json.h>

#include <utility>

#include "rules/config_nesting.h"
#include "compiler/script_text.h"
#include "util/display_name.h"
#include "live_reload_scripts.h"
#include "rules/entry_names.h"

namespace qvapkg::tool {
namespace {

// script is a function expression (one of live_reload_scripts.h) and call
// the argument list that calls it.
std::string ScriptElement(std::string_view script, const std::string& call) {
  std::string element = "<script>";
  element += script;
  element += call + ";</script>\n";
  return element;
}

std::string WatchScriptElement(const BuildState& state) {
  // The state goes in as JSON data in which no "<" is left, so that no text
  // of a message ("</script>", or "<!--" followed by "<script") can end the
  // element early or change how the browser reads the rest of it.
  // A page that loads takes the build as it is: what the last build changed
  // (its page frame and styles among it) is news only for the tabs open.
  BuildState loaded = state;
  loaded.in_place.reset();
  return ScriptElement(kWatchScript, "(" + compiler::JsonForInlineScript(BuildStateValue(loaded)) + ")");
}

// Text from a page, made safe for a terminal: no control characters (C0,
// DEL, C1) but line feeds and tabs, and at most a few kilobytes.
std::string TerminalText(const std::string& text) {
  constexpr std::size_t kLimit = 8192;
  std::string out;
  const std::string_view shown = std::string_view(text).substr(0, kLimit);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    if (IsC1ControlAt(shown, i)) {
      out += '?';
      ++i;
    } else if (c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F)) {
      out += static_cast<char>(c);
    } else {
      out += '?';
    }
  }
  if (text.size() > kLimit) out += "...";
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Every place "URL/app-service.js:LINE:COLUMN" in the text, the URL and an
// optional query included, named by the source file, line and column it
// came from.
std::string WithSourcePlaces(const std::string& text, const compiler::SourceMap* map) {
  if (map == nullptr) return text;
  constexpr std::string_view kScript = kServiceScriptEntry;
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = text.find(kScript); at != std::string::npos;
       at = text.find(kScript, at + 1)) {
    std::size_t end = at + kScript.size();
    if (end < text.size() && text[end] == '?') {
      while (end < text.size() && text[end] != ':' && text[end] != ' ' && text[end] != ')') ++end;
    }
    int numbers[2] = {0, 0};
    bool ok = true;
    for (int& number : numbers) {
      if (end >= text.size() || text[end] != ':' || end + 1 >= text.size() ||
          !IsDigit(text[end + 1])) {
        ok = false;
        break;
      }
      ++end;
      while (end < text.size() && IsDigit(text[end]) && number < 100000000) {
        number = number * 10 + (text[end++] - '0');
      }
    }
    if (!ok) continue;
    const std::optional<compiler::SourcePlace> place = map->Place(numbers[0], numbers[1]);
    if (!place) continue;
    std::size_t start = at;
    while (start > copied && text[start - 1] != ' ' && text[start - 1] != '(' &&
           text[start - 1] != '\n' && text[start - 1] != '@') {
      --start;
    }
    out.append(text, copied, start - copied);
    out += place->file + ":" + std::to_string(place->line) + ":" + std::to_string(place->column);
    copied = end;
    at = end - 1;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace

void LiveReload::PublishBuild(const std::string& key,
                              std::optional<compiler::InPlaceChange> in_place,
                              std::shared_ptr<const compiler::SourceMap> source_map,
                              LibraryInstance library,
                              std::shared_ptr<const compiler::SourceTree> templates) {
  LibraryInstance before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++state_.version;
    state_.key = key;
    state_.messages.clear();
    state_.in_place = std::move(in_place);
    // Released outside the lock: it may be the last reference, and
    // unloading takes a while.
    before = std::exchange(state_.library, std::move(library));
    sources_ = RuntimeSources{std::move(source_map), std::move(templates)};
  }
  NotifySubscribers();
}

void LiveReload::PublishFailure(std::vector<std::string> messages) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++state_.version;
    state_.messages = std::move(messages);
    state_.in_place.reset();
  }
  NotifySubscribers();
}

BuildState LiveReload::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

void LiveReload::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  NotifySubscribers();
}

LiveReload::Subscription LiveReload::Subscribe(std::uint64_t since,
                                               std::function<void()> notify) {
  std::unique_lock<std::mutex> lock(mutex_);
  const Subscription subscription = ++next_subscription_;
  if (closed_ || state_.version != since) {
    lock.unlock();
    notify();
    return subscription;
  }
  subscribers_.emplace(subscription, std::move(notify));
  return subscription;
}

void LiveReload::Unsubscribe(Subscription subscription) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscribers_.erase(subscription);
}

// Every subscriber waits for the version it subscribed with, and any change
// moves the version past it; the callbacks run outside the lock so that they
// may call back in.
void LiveReload::NotifySubscribers() {
  std::map<Subscription, std::function<void()>> waiting;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting.swap(subscribers_);
  }
  for (auto& [subscription, notify] : waiting) notify();
}

namespace {

// An entry that the tab's banner shows and the terminal prints with code.
bool IsErrorLevel(const std::string& level) {
  return level == "uncaught" || level == "rejection" || level == "error";
}

// The banner's part of an error: its first place in the app's code, the code
// there, and the stack's frames, each marked whether it is the app's own.
Json::Value LocatedError(const std::optional<AppPlace>& place, const std::string& stack,
                         const RuntimeSources& sources) {
  Json::Value located(Json::objectValue);
  located["place"] = place ? place->place : "";
  located["frame"] = place ? place->frame : "";
  located["stack"] = Json::Value(Json::arrayValue);
  for (std::size_t at = 0; at < stack.size();) {
    std::size_t end = stack.find('\n', at);
    if (end == std::string::npos) end = stack.size();
    const std::string_view line = std::string_view(stack).substr(at, end - at);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      Json::Value frame(Json::objectValue);
      frame["text"] = std::string(line.substr(first));
      frame["own"] = FirstAppPlace(line, sources).has_value();
      located["stack"].append(frame);
    }
    at = end + 1;
  }
  return located;
}

}  // namespace

bool LiveReload::ReportFromBrowser(std::string_view body, Json::Value* located) {
  RuntimeSources sources;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sources = sources_;
  }
  const compiler::SourceMap* map = sources.map.get();
  Json::Value report;
  Json::CharReaderBuilder builder;
  builder.strictMode(&builder.settings_);
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string lines;
  // The reader recurses once per level: a text is measured before it is
  // read.
  const bool taken =
      FindNestingBeyond(body, kReportNesting) == std::string_view::npos &&
      reader->parse(body.data(), body.data() + body.size(), &report, &errors) &&
      report.isObject() && report["entries"].isArray();
  if (located != nullptr) {
    *located = Json::Value(Json::objectValue);
    (*located)["entries"] = Json::Value(Json::arrayValue);
  }
  if (!taken) {
    lines = "[browser] a page sent a report that is not {\"entries\": [...]}\n";
  } else {
    for (const Json::Value& entry : report["entries"]) {
      if (!entry.isObject()) continue;
      const auto member = [&](const char* name) {
        const Json::Value& value = entry[name];
        return value.isString() ? TerminalText(value.asString()) : std::string();
      };
      std::string at = WithSourcePlaces(member("at"), map);
      const std::string text = WithSourcePlaces(member("text"), map);
      // A stack's first line repeats the message.
      const std::string stack = member("stack");
      const std::size_t frames = stack.find('\n');
      const std::string mapped_stack =
          frames == std::string::npos ? "" : WithSourcePlaces(stack.substr(frames), map);
      std::string level = member("level");
      const bool is_error = IsErrorLevel(level);
      std::optional<AppPlace> place;
      if (is_error) {
        place = FirstAppPlace(at, sources);
        if (!place) place = FirstAppPlace(text, sources);
        if (!place) place = FirstAppPlace(mapped_stack, sources);
        if (place) at = place->place;
      }
      if (located != nullptr) {
        (*located)["entries"].append(is_error ? LocatedError(place, mapped_stack, sources)
                                              : Json::Value(Json::objectValue));
      }
      if (level == "uncaught" || level == "rejection") level = "error";
      else if (!level.empty()) level = "console." + level;
      std::string line = at.empty() ? "" : at + ": ";
      line += "[" + member("frame") + "] " + (level.empty() ? "" : level + ": ");
      line += text;
      if (place && !place->frame.empty()) line += "\n" + place->frame;
      line += mapped_stack;
      // Every line of the entry after the first is indented under it.
      for (std::size_t nl = line.find('\n'); nl != std::string::npos; nl = line.find('\n', nl + 1)) {
        line.insert(nl + 1, "    ");
      }
      lines += line + "\n";
    }
  }
  std::lock_guard<std::mutex> lock(terminal_mutex_);
  terminal_ << lines << std::flush;
  return taken;
}

Json::Value BuildStateValue(const BuildState& state) {
  Json::Value value(Json::objectValue);
  value["version"] = Json::UInt64(state.version);
  value["key"] = state.key;
  value["inPlace"] = Json::Value(Json::nullValue);
  if (state.in_place) {
    Json::Value& change = value["inPlace"];
    change["templates"] = state.in_place->templates;
    change["styles"] = state.in_place->styles;
    if (state.in_place->page_frame) change["pageFrame"] = *state.in_place->page_frame;
    if (state.in_place->style_texts) {
      Json::Value& texts = change["styleTexts"];
      texts["app"] = state.in_place->style_texts->app;
      texts["pages"] = Json::Value(Json::objectValue);
      for (const auto& [page, style] : state.in_place->style_texts->pages) texts["pages"][page] = style;
    }
    change["scripts"] = Json::Value(Json::arrayValue);
    for (const std::string& script : state.in_place->scripts) change["scripts"].append(script);
  }
  value["messages"] = Json::Value(Json::arrayValue);
  for (const std::string& message : state.messages) value["messages"].append(message);
  return value;
}

std::string BuildStateJson(const BuildState& state) {
  return compiler::CompactJson(BuildStateValue(state));
}

std::string WithLiveReloadScript(const std::string& page, const BuildState& state,
                                 std::string_view path) {
  std::string result = page;
  if (path == "/") {
    const std::size_t body_end = result.rfind("</body>");
    result.insert(body_end == std::string::npos ? result.size() : body_end,
                  WatchScriptElement(state));
  }
  // The shell's banner comes right after its reporter, before any script
  // of the app can fail.
  std::string first = ScriptElement(kReporterScript, "()");
  if (path == "/") first += ScriptElement(kBannerScript, "()");
  const std::size_t head = result.find("<head>");
  result.insert(head == std::string::npos ? 0 : head + 6, first);
  return result;
}

std::string NoBuildYetPage(const BuildState& state) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\">"
         "<title>Build failed</title></head><body>\n" +
         WatchScriptElement(state) + "</body></html>\n";
}

}  // namespace qvapkg::tool
