/*
 * Turns a style text into a package entry and gets it back. Writing puts the text as JSON between
 * two fixed pieces of script; reading compares the entry with the same constants and parses what
 * lies between them. A change to a constant therefore stops entries written earlier from being
 * read. StylesOfBuild applies the reading side to a whole build and files each style under the app
 * or its page.
 */
#include "compiler/style_entries.h"

#include <json/value.h>

#include "compiler/script_text.h"
#include "rules/entry_names.h"

namespace qvapkg::compiler {
namespace {

constexpr std::string_view kAppStyleBefore = "__qvView__.setAppStyle(";
constexpr std::string_view kAppStyleAfter = ");";
constexpr std::string_view kPageHead = "<!DOCTYPE html><html><head><script>";
constexpr std::string_view kPageStyleCall = "__qvView__.setPageStyle(";
constexpr std::string_view kPageStyleAfter = ");</script></head><body></body></html>";

std::string Wrapped(std::string_view before, const std::string& style, std::string_view after) {
  std::string entry(before);
  // No "<" is left in the text, so that no style can end the script early.
  entry += JsonForInlineScript(Json::Value(style));
  entry += after;
  return entry;
}

std::optional<std::string> Unwrapped(std::string_view entry, std::string_view before,
                                     std::string_view after) {
  // The size test keeps the two fixed parts from overlapping in a short entry, and the length
  // computed below from wrapping under zero.
  if (entry.size() < before.size() + after.size() || !entry.starts_with(before) ||
      !entry.ends_with(after)) {
    return std::nullopt;
  }
  const std::string_view json = entry.substr(before.size(), entry.size() - before.size() - after.size());
  const std::optional<Json::Value> value = ValueOfJson(json);
  if (!value || !value->isString()) return std::nullopt;
  return value->asString();
}

}  // namespace

std::string AppStyleEntry(const std::string& style) {
  return Wrapped(kAppStyleBefore, style, kAppStyleAfter);
}

std::string PageStyleEntry(const std::string& before, const std::string& style) {
  return std::string(kPageHead) + before + Wrapped(kPageStyleCall, style, kPageStyleAfter);
}

std::optional<std::string> StyleOfEntry(std::string_view entry) {
  if (std::optional<std::string> style = Unwrapped(entry, kAppStyleBefore, kAppStyleAfter)) {
    return style;
  }
  if (!entry.starts_with(kPageHead)) return std::nullopt;
  // Searched from the end, because other script may come first and the style's call is last;
  // Unwrapped then checks that the call runs to the entry's end.
  const std::size_t call = entry.rfind(kPageStyleCall);
  if (call == std::string_view::npos || call < kPageHead.size()) return std::nullopt;
  return Unwrapped(entry.substr(call), kPageStyleCall, kPageStyleAfter);
}

BuildStyles StylesOfBuild(const tool::PackageEntries& entries) {
  BuildStyles styles;
  for (const auto& [name, bytes] : entries) {
    if (name == kAppStyleScriptEntry) {
      styles.app = StyleOfEntry(bytes).value_or("");
    } else if (name.starts_with('/') && name.ends_with(".html")) {
      if (std::optional<std::string> style = StyleOfEntry(bytes)) {
        // Drops the leading "/" and the five characters of ".html": of the 15 in
        // "/pages/a/a.html", 15 - 1 - 5 = 9 stay, "pages/a/a".
        styles.pages[name.substr(1, name.size() - 1 - 5)] = std::move(*style);
      }
    }
  }
  return styles;
}

}  // namespace qvapkg::compiler
