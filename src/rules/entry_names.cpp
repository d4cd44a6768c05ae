#include "rules/entry_names.h"

namespace qvapkg {

bool StripAppPathPrefix(std::string& path) {
  if (path.rfind(kAppPathPrefix) != 0) return false;
  path.replace(0, kAppPathPrefix.size(), "/");
  return true;
}

const char* EntryComponentFault(std::string_view component) {
  if (component.empty()) return "the name has an empty path component";
  if (component == ".") return "the name has a \".\" component";
  if (component == "..") return "the name climbs with \"..\"";
  return nullptr;
}

bool IsPlainEntryName(std::string_view name, std::string* reason) {
  auto refuse = [reason](const char* why) {
    if (reason != nullptr) *reason = why;
    return false;
  };
  if (name.empty() || name.front() != '/') return refuse("the name does not begin with \"/\"");
  std::string_view rest = name.substr(1);
  while (true) {
    const std::size_t slash = rest.find('/');
    if (const char* fault = EntryComponentFault(rest.substr(0, slash))) return refuse(fault);
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace qvapkg
