#include "config/app_config.h"

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "config/default_config.h"
#include "base/replace_suffix.h"
#include "config/strict_json_reader.h"
#include "rules/entry_names.h"

namespace qvapkg {
namespace {

constexpr std::string_view kHtmlSuffix = ".html";
constexpr std::string_view kIconDataPrefix = "data:image/png;base64,";

// The member, or null when it is missing; never adds it.  Throws
// Json::LogicError when value is neither null nor an object.
const Json::Value& Lookup(const Json::Value& value, std::string_view name) {
  const Json::Value* found = value.find(name.data(), name.data() + name.size());
  return found != nullptr ? *found : Json::Value::nullSingleton();
}

// The strict reader, behind a depth check: its recursion needs more stack
// than a host's thread may have long before it reaches its own limit.
bool ParseConfigText(const std::string& text, Json::Value& config) {
  if (FindNestingBeyond(text, kMaxConfigNesting) != std::string_view::npos) {
    return false;
  }
  return ParseStrictJson(text, config);
}

// "root": "entryPagePath", else "root", else the first page, without a final
// ".html".  Reading the first page goes through the writing accessors, so a
// missing or empty "pages" ends up holding one null.
void SetEntryPage(Json::Value& config) {
  Json::Value root = Lookup(config, "entryPagePath");
  if (root.isNull()) root = Lookup(config, "root");
  if (root.isNull()) root = config["pages"][0];
  std::string text = root.asString();
  if (ReplaceSuffix(text, kHtmlSuffix, "")) root = text;
  config["root"] = std::move(root);
}

// Each tab-bar entry's page path loses a final ".html"; its icon data become
// inline image URLs.
void InlineTabBarIcons(Json::Value& config) {
  const Json::Value& tab_bar = Lookup(config, "tabBar");
  if (tab_bar.isNull()) return;
  // A copy, so that the entries read below stay put while the list changes.
  const Json::Value list = Lookup(tab_bar, "list");
  if (!list.isArray()) return;
  const Json::ArrayIndex count = list.size();
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    const Json::Value& entry = list[i];
    const Json::Value& page_path = Lookup(entry, "pagePath");
    const Json::Value& icon_data = Lookup(entry, "iconData");
    const Json::Value& selected_icon_data = Lookup(entry, "selectedIconData");
    if (!page_path.isNull()) {
      std::string path = page_path.asString();
      if (ReplaceSuffix(path, kHtmlSuffix, "")) {
        config["tabBar"]["list"][i]["pagePath"] = path;
      }
    }
    if (!icon_data.isNull()) {
      config["tabBar"]["list"][i]["iconPath"] =
          std::string(kIconDataPrefix) + icon_data.asString();
    }
    if (!selected_icon_data.isNull()) {
      config["tabBar"]["list"][i]["selectedIconPath"] =
          std::string(kIconDataPrefix) + selected_icon_data.asString();
    }
  }
}

// "window": the package's own, else "global" > "window"; in either case
// with a "pages" object for the per-page windows.
void SetWindow(Json::Value& config) {
  if (Lookup(config, "window").isNull()) {
    Json::Value global_window = Lookup(Lookup(config, "global"), "window");
    config["window"] = std::move(global_window);
  }
  if (Lookup(Lookup(config, "window"), "pages").isNull()) {
    config["window"]["pages"] = Json::Value(Json::objectValue);
  }
}

// "window" > "pages" gains one member per entry of "page", named by the page
// path without a final ".html".  Names come in ascending order, so of two
// names that differ only by that ending the one with it wins.
void GatherPageWindows(Json::Value& config) {
  const Json::Value& pages = Lookup(config, "page");
  if (!pages.isObject()) return;
  for (auto it = pages.begin(); it != pages.end(); ++it) {
    if (it->isNull()) continue;
    std::string key = it.name();
    ReplaceSuffix(key, kHtmlSuffix, "");
    Json::Value window = Lookup(*it, "window");
    if (window.isNull()) window = Json::Value(Json::objectValue);
    config["window"]["pages"][key] = std::move(window);
  }
}

// Sets target's member to the default whole when it is missing or null, and
// otherwise fills in each of the default's members that it lacks.
void CompleteMember(Json::Value& target, std::string_view name,
                    const Json::Value& defaults) {
  const Json::Value& fallback = Lookup(defaults, name);
  const std::string key(name);
  if (Lookup(target, name).isNull()) {
    target[key] = fallback;
    return;
  }
  Json::Value& own = target[key];
  for (auto it = fallback.begin(); it != fallback.end(); ++it) {
    const std::string member = it.name();
    if (Lookup(own, member).isNull()) own[member] = *it;
  }
}

}  // namespace

void AssembleAppConfig(Json::Value& config, const FileStore& files) {
  std::string text;
  if (!GetFileText(std::string(kAppConfigEntry), text, files, true)) return;
  try {
    if (ParseConfigText(text, config)) {
      SetEntryPage(config);
      InlineTabBarIcons(config);
      SetWindow(config);
      GatherPageWindows(config);
      Json::Value defaults;
      BuildDefaultConfig(defaults);
      if (!defaults.isNull()) MergeDefaultConfig(config, defaults);
    }
  } catch (const Json::LogicError&) {
    // A member of an unexpected type: what was assembled so far stays.
  } catch (const Json::RuntimeError&) {
    // The reader's own nesting limit lies far beyond kMaxConfigNesting, so
    // this is the value type failing to allocate a string.  Let it out as
    // the allocation failure it is: the load fails and is tried again,
    // instead of keeping a configuration cut short for good.
    throw std::bad_alloc();
  }
  // The pages and the router look members up by name, which only null and
  // objects allow.
  if (!config.isObject()) config = Json::Value();
}

void MergeDefaultConfig(Json::Value& config, const Json::Value& defaults) {
  config["userInfo"] = Lookup(defaults, "userInfo");
  for (const char* flag : {"debug", "appname", "babel", "appid", "isTourist"}) {
    if (Lookup(config, flag).isNull()) config[flag] = Lookup(defaults, flag);
  }
  CompleteMember(config, "window", defaults);
  if (Lookup(config, "projectConfig").isNull()) {
    config["projectConfig"] = Lookup(defaults, "projectConfig");
  } else {
    const Json::Value& project_defaults = Lookup(defaults, "projectConfig");
    CompleteMember(config["projectConfig"], "Network", project_defaults);
    CompleteMember(config["projectConfig"], "Setting", project_defaults);
  }
  Json::Value appid = Lookup(config, "appid");
  config["projectConfig"]["appid"] = std::move(appid);
  if (Lookup(config, "appserviceConfig").isNull()) {
    config["appserviceConfig"] = Lookup(defaults, "appserviceConfig");
  }
}

}  // namespace qvapkg
