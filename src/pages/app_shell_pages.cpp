#include "pages/app_shell_pages.h"

#include <json/writer.h>

#include <string_view>

#include "base/json_member.h"
#include "pages/page_constants.h"
#include "pages/script_literals.h"
#include "pages/template_engine.h"
#include "rules/entry_names.h"

namespace qvapkg {
namespace {

// The address that the runtime scripts read from the page as __ip__.
constexpr std::string_view kLocalAddress = "127.0.0.1";

bool BuildPage(const char* template_path,
               void (*fill)(std::string&, const Json::Value&),
               std::string& out, const FileStore& files,
               const Json::Value& config) {
  std::string text;
  // The result is not checked: without a template the text stays empty, the fills find no key in
  // it, and the swap still replaces whatever out held before.
  GetFileText(template_path, text, files, true);
  fill(text, config);
  out.swap(text);
  return true;
}

}  // namespace

bool BuildIndexPage(std::string& out, const FileStore& files,
                    const Json::Value& config) {
  return BuildPage("/template/index.html", FillIndexTemplate, out, files,
                   config);
}

bool BuildServicePage(std::string& out, const FileStore& files,
                      const Json::Value& config) {
  return BuildPage("/template/service.html", FillServiceTemplate, out, files,
                   config);
}

const Bytes* FindServiceScript(const FileStore& files) {
  return FindFile(std::string(kServiceScriptEntry), files, false);
}

// The configuration and the root come from the package and stand inside the
// pages' inline scripts: each stays a value there (see script_literals.h).
void FillIndexTemplate(std::string& text, const Json::Value& config) {
  FillFirstTag(text, "config", ScriptSafeJson(ConfigToJsonText(config)));
  FillFirstTag(text, "root", ScriptStringContent(AppRootOf(config)));
  FillFirstTag(text, "ip", kLocalAddress);
  FillFirstTag(text, "topBar", IsTabBarAtTop(config) ? "true" : "false");
  const std::string first_view = FirstViewOf(config);
  FillFirstTag(text, "firstView", first_view.empty() ? "false" : "true");
  FillFirstTag(text, "firstViewPath", first_view);
  FillEveryTag(text, "version", kRuntimeVersion);
}

void FillServiceTemplate(std::string& text, const Json::Value& config) {
  FillFirstTag(text, "config", ScriptSafeJson(ConfigToJsonText(config)));
  FillEveryTag(text, "version", kRuntimeVersion);
}

std::string ConfigToJsonText(const Json::Value& config) {
  Json::StreamWriterBuilder builder;
  builder["commentStyle"] = "None";
  builder["indentation"] = "";
  return Json::writeString(builder, config);
}

std::string AppRootOf(const Json::Value& config) {
  const Json::Value* root = MemberOf(config, "root");
  // The type is checked first because asString throws for an array or object and would turn a
  // number into text; a root of 5 gives "" here, not "5".
  if (root == nullptr || !root->isString()) return std::string();
  return root->asString();
}

std::string FirstViewOf(const Json::Value& config) {
  const std::string root = AppRootOf(config);
  bool listed = false;
  if (const Json::Value* pages = MemberOf(config, "pages"); pages != nullptr && pages->isArray()) {
    for (const Json::Value& page : *pages) listed = listed || (page.isString() && page.asString() == root);
  }
  if (!listed) return std::string();
  std::size_t name_start = 0;
  for (std::size_t i = 0; i <= root.size(); ++i) {
    if (i == root.size() || root[i] == '/') {
      const std::string_view name(root.data() + name_start, i - name_start);
      if (name.empty() || name == "." || name == "..") return std::string();
      name_start = i + 1;
      continue;
    }
    const char c = root[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (!plain) return std::string();
  }
  return root;
}

bool IsTabBarAtTop(const Json::Value& config) {
  const Json::Value* tab_bar = MemberOf(config, "tabBar");
  if (tab_bar == nullptr) return false;
  const Json::Value* position = MemberOf(*tab_bar, "position");
  return position != nullptr && position->isString() &&
         position->asString() == "top";
}

}  // namespace qvapkg
