// qvml, the template language of a page, compiled into the template tree
// that the view runtime renders (a JSON list of nodes).
#ifndef QVAPKG_TOOLS_COMPILER_QVML_PARSER_H_
#define QVAPKG_TOOLS_COMPILER_QVML_PARSER_H_

#include <json/value.h>

#include <map>
#include <string>

#include "compiler/compile_error.h"

namespace qvapkg::compiler {

// The deepest nesting of elements a template may hold, the outermost
// counted as one.  Deeper trees are refused where the first element too deep
// opens, before the parser's own recursion or the view's could run out of
// stack.
inline constexpr int kMaxQvmlNesting = 256;

// What a template may use beyond the built-in elements.
struct QvmlOptions {
  // Custom component tags, each with the path of its component
  // ("components/card/card").
  std::map<std::string, std::string> components;
  // A component's own template, where <slot> places the tag's children.
  bool in_component = false;
};

// Parses the template text of file.  On success sets tree to the node list
// and returns true; otherwise appends at least one error naming file, line
// and column and returns false (tree is then unspecified).
//
// Besides elements the tree holds the nodes of reusable templates, which
// LinkQvml (qvml_linker.h) resolves: {"tag": "template", "name": N} with the
// definition as children, {"tag": "template", "is": P, "data": [...]} for a
// use, {"tag": "import", "src": S} and {"tag": "include", "src": S}.
bool CompileQvml(const std::string& file, const std::string& text,
                 Json::Value& tree, CompileErrors& errors,
                 const QvmlOptions& options = QvmlOptions());

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_QVML_PARSER_H_
