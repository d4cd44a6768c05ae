/*
 * Keeps the built-in element and event names in two fixed tables and answers both the membership
 * tests and the lists for messages from them, so the two cannot drift apart. Event names of custom
 * components have no table and are held to a spelling rule instead.
 */
#include "compiler/qvml_elements.h"

#include <array>
#include <cctype>

namespace qvapkg::compiler {
namespace {

// The size must grow with the list: a size too large would leave empty names at the end, and ""
// would then count as an element. "template", "import", "include" and "slot" are not here, so
// ReadUsing tests for them by name.
constexpr std::array<std::string_view, 23> kElements = {
    "view",     "text",           "image",       "button",      "input",
    "switch",   "navigator",      "scroll-view", "block",       "icon",
    "textarea", "checkbox",       "checkbox-group", "radio",    "radio-group",
    "label",    "picker",         "slider",      "progress",    "swiper",
    "swiper-item", "form",        "rich-text"};

constexpr std::array<std::string_view, 13> kEvents = {
    "tap",    "longpress", "input",  "change", "changing", "focus", "blur",
    "confirm", "submit",   "reset",  "cancel", "columnchange", "scroll"};

// The prefix goes before each name, not just the first: "bind" gives "bindtap, bindlongpress" and
// so on.
template <std::size_t N>
std::string Join(const std::array<std::string_view, N>& names, std::string_view prefix) {
  std::string out;
  for (std::string_view name : names) {
    if (!out.empty()) out += ", ";
    out += prefix;
    out += name;
  }
  return out;
}

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view value) {
  for (std::string_view name : names) {
    if (name == value) return true;
  }
  return false;
}

}  // namespace

bool IsBuiltInElement(std::string_view name) { return Contains(kElements, name); }

std::string BuiltInElementList() { return Join(kElements, ""); }

bool IsBuiltInEvent(std::string_view event) { return Contains(kEvents, event); }

std::string BuiltInEventList() { return Join(kEvents, "bind"); }

bool IsComponentEventName(std::string_view event) {
  if (event.empty() || !std::isalpha(static_cast<unsigned char>(event[0]))) return false;
  for (char c : event) {
    // The character tests are undefined for negative values, which a plain char may hold.
    const auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '-' || c == '_')) return false;
  }
  return true;
}

}  // namespace qvapkg::compiler
