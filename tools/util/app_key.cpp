/*
 * Checks how a key is spelled and compares two keys, one byte at a time.
 */
#include "util/app_key.h"

#include <algorithm>
#include <cctype>

namespace qvapkg::tool {

bool IsHostLabel(const std::string& key) {
  if (key.empty() || key.size() > 63) return false;
  if (key.front() == '-' || key.back() == '-') return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

// Passing both ends makes keys of different lengths unequal: "App" matches "app" but not "app1".
bool SameKey(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace qvapkg::tool
