// The expression language of {{ }} bindings, checked at build time so that
// a mistake is reported with its place instead of blanking a binding in the
// browser. The view runtime (resources/script/view.js) parses the same
// grammar: literals, names, a.b, a[b], [a, b], ! - + (unary), * / %, + -,
// < <= > >=, == != === !==, &&, ||, ?: and parentheses; no calls or
// assignments.
#ifndef QVAPKG_TOOLS_COMPILER_QVML_EXPRESSION_H_
#define QVAPKG_TOOLS_COMPILER_QVML_EXPRESSION_H_

#include <cstddef>
#include <string>

#include "rules/expression_nesting.h"

namespace qvapkg::compiler {

// True when source is one well-formed expression.  Otherwise sets offset to
// the byte in source where the problem is found and message to what it is.
bool CheckExpression(const std::string& source, std::size_t& offset,
                     std::string& message);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_QVML_EXPRESSION_H_
