// The entries that carry a build's styles: the app's (/app-qvss.js, a call
// of the view's setAppStyle) and each page's (its .html, whose head calls
// setPageStyle), written from the checked .qvss texts, and read back from
// a build's entries so that a style can travel without its page.
#ifndef QVAPKG_TOOLS_COMPILER_STYLE_ENTRIES_H_
#define QVAPKG_TOOLS_COMPILER_STYLE_ENTRIES_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "package_io/package_writer.h"

namespace qvapkg::compiler {

std::string AppStyleEntry(const std::string& style);
// before: script that the page runs first (its initial data), made of
// calls of the view whose JSON, as JsonForInlineScript writes it, holds no
// call of the view; the style's call ends the page's script.
std::string PageStyleEntry(const std::string& before, const std::string& style);

// The style that an entry made by AppStyleEntry or PageStyleEntry carries;
// nullopt for any other bytes.
std::optional<std::string> StyleOfEntry(std::string_view entry);

// A build's styles as the pages take them: the app's, and each page's by
// its path ("pages/a/a"), the entries' own texts.
struct BuildStyles {
  std::string app;
  std::map<std::string, std::string> pages;
  bool operator==(const BuildStyles&) const = default;
};
BuildStyles StylesOfBuild(const tool::PackageEntries& entries);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_STYLE_ENTRIES_H_
