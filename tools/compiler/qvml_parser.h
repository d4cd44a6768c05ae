// qvml, the template language of a page, compiled into the template tree
// that the view runtime renders (a JSON list of nodes).
#ifndef QVAPKG_TOOLS_COMPILER_QVML_PARSER_H_
#define QVAPKG_TOOLS_COMPILER_QVML_PARSER_H_

#include <json/value.h>

#include <string>

#include "compiler/compile_error.h"

namespace qvapkg::compiler {

// The deepest nesting of elements a template may hold, the outermost
// counted as one.  Deeper trees are refused where the first element too deep
// opens, before the parser's own recursion or the view's could run out of
// stack.
inline constexpr int kMaxQvmlNesting = 256;

// Parses the template text of file.  On success sets tree to the node list
// and returns true; otherwise appends at least one error naming file, line
// and column and returns false (tree is then unspecified).
bool CompileQvml(const std::string& file, const std::string& text,
                 Json::Value& tree, CompileErrors& errors);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_QVML_PARSER_H_
