/*
 * Turns an entry name into a relative path one component at a time, giving up at the first fault
 * and setting relative only on success.
 */
#include "package_io/entry_path.h"

#include <string_view>

namespace qvapkg::tool {
namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool Refuse(std::string& reason, const char* why) {
  reason = why;
  return false;
}

}  // namespace

bool EntryRelativePath(const std::string& name, std::filesystem::path& relative,
                       std::string& reason) {
  if (name.find('\0') != std::string::npos) {
    return Refuse(reason, "the name holds a NUL byte");
  }
  if (name.find('\\') != std::string::npos) {
    return Refuse(reason, "the name uses a backslash");
  }
  std::string_view rest = name;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return Refuse(reason, "the name names no file");
  if (rest.front() == '/') return Refuse(reason, "the name is an absolute path");

  std::filesystem::path result;
  // For "/pages/a.png" the rounds see "pages" and then "a.png"; a trailing slash leaves an empty
  // last component for EntryComponentFault to judge.
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (const char* fault = EntryComponentFault(component)) return Refuse(reason, fault);
    // On Windows, appending a path with a drive can replace what was joined so far instead of
    // extending it.
    if (component.size() >= 2 && IsAsciiLetter(component[0]) &&
        component[1] == ':') {
      return Refuse(reason, "the name holds a drive letter");
    }
    // A path takes char8_t text as UTF-8 on every platform, while plain char would follow the code
    // page on Windows.
    result /= std::u8string(component.begin(), component.end());
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  relative = std::move(result);
  return true;
}

}  // namespace qvapkg::tool
