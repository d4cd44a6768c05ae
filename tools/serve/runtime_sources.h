// The sources of the build being served, as the errors its pages report name
// them: the service script's source map, which holds the scripts' texts, and
// the templates' texts.  A place that a page names is only ever looked up
// here, among the files the build compiled; no file is read for it.
#ifndef QVAPKG_TOOLS_SERVE_RUNTIME_SOURCES_H_
#define QVAPKG_TOOLS_SERVE_RUNTIME_SOURCES_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/source_map.h"
#include "compiler/source_tree.h"

namespace qvapkg::tool {

struct RuntimeSources {
  std::shared_ptr<const compiler::SourceMap> map;          // null: no scripts
  std::shared_ptr<const compiler::SourceTree> templates;   // null: none

  // The text of a source of the build by its path in the app folder, or
  // null when the build compiled no such file.
  const std::string* Text(const std::string& file) const;
};

// The first place "FILE:LINE:COLUMN" in text whose FILE is a source of the
// app's own (one of sources, not below a node_modules folder), with its
// line of code in view: "FILE:LINE:COLUMN" and the code frame of
// compiler/compile_error.h.
struct AppPlace {
  std::string place;
  std::string frame;
};
std::optional<AppPlace> FirstAppPlace(std::string_view text, const RuntimeSources& sources);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_RUNTIME_SOURCES_H_
