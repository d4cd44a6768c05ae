#include "package_io/entry_pattern.h"

#include <cstddef>
#include <string>

namespace qvapkg::tool {
namespace {

// Matches one byte against the set that begins at pattern[p] ("["), and
// sets next to the position after it.  A "[" without its "]" is a plain
// byte.
bool MatchSet(std::string_view pattern, std::size_t p, unsigned char c,
              std::size_t& next, bool& is_set) {
  std::size_t i = p + 1;
  bool negate = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negate = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  while (i < pattern.size() && (pattern[i] != ']' || first)) {
    first = false;
    unsigned char low = static_cast<unsigned char>(pattern[i]);
    if (low == '\\' && i + 1 < pattern.size()) low = static_cast<unsigned char>(pattern[++i]);
    unsigned char high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = static_cast<unsigned char>(pattern[i + 2]);
      i += 2;
    }
    if (low <= c && c <= high) found = true;
    ++i;
  }
  if (i >= pattern.size()) {
    is_set = false;
    next = p + 1;
    return c == '[';
  }
  is_set = true;
  next = i + 1;
  return found != negate && c != '/';
}

// Whole-name match; a folder match is tried by the caller on each prefix
// that ends before a "/".
bool MatchAll(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;  // position after the last "*"
  std::size_t star_name = 0;                  // where that "*" stopped
  while (n < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[n]);
    bool advanced = false;
    if (p < pattern.size()) {
      const char token = pattern[p];
      if (token == '*') {
        star = ++p;
        star_name = n;
        continue;
      }
      std::size_t next = p + 1;
      bool matched = false;
      if (token == '?') {
        matched = c != '/';
      } else if (token == '[') {
        bool is_set = false;
        matched = MatchSet(pattern, p, c, next, is_set);
      } else if (token == '\\' && p + 1 < pattern.size()) {
        matched = static_cast<unsigned char>(pattern[p + 1]) == c;
        next = p + 2;
      } else {
        matched = static_cast<unsigned char>(token) == c;
      }
      if (matched) {
        p = next;
        ++n;
        advanced = true;
      }
    }
    if (advanced) continue;
    // Let the last "*" take one more byte, but never a "/": no earlier "*"
    // could take it either.
    if (star == std::string_view::npos || name[star_name] == '/') return false;
    p = star;
    n = ++star_name;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// How many "/" the pattern matches: each one matches exactly one, since
// nothing else in a pattern matches a "/".
std::size_t SlashesIn(std::string_view pattern) {
  std::size_t count = 0;
  std::size_t p = 0;
  while (p < pattern.size()) {
    if (pattern[p] == '\\' && p + 1 < pattern.size()) {
      if (pattern[p + 1] == '/') ++count;
      p += 2;
    } else if (pattern[p] == '[') {
      bool is_set = false;
      MatchSet(pattern, p, 0, p, is_set);
    } else {
      if (pattern[p] == '/') ++count;
      ++p;
    }
  }
  return count;
}

}  // namespace

bool EntryMatches(std::string_view pattern, std::string_view name) {
  std::string rooted;
  if (pattern.empty() || pattern.front() != '/') {
    rooted = "/";
    rooted += pattern;
    pattern = rooted;
  }
  while (pattern.size() > 1 && pattern.back() == '/') pattern.remove_suffix(1);
  if (MatchAll(pattern, name)) return true;
  // A folder of the name: the one prefix with as many "/" as the pattern.
  std::size_t slash = std::string_view::npos;
  std::size_t seen = 0;
  const std::size_t wanted = SlashesIn(pattern) + 1;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '/' && ++seen == wanted) {
      slash = i;
      break;
    }
  }
  return slash != std::string_view::npos && MatchAll(pattern, name.substr(0, slash));
}

}  // namespace qvapkg::tool
