// How deep one {{ }} binding of a template may nest.  The compiler refuses a
// deeper binding with its place, and the view, which parses and evaluates
// bindings by recursion, refuses it too, so that a package made by hand
// cannot run the view out of stack.  cmake/AssembleRuntime.cmake writes the
// number into the view's script from this line.
#ifndef QVAPKG_RULES_EXPRESSION_NESTING_H_
#define QVAPKG_RULES_EXPRESSION_NESTING_H_

namespace qvapkg {

// Levels of "(", "[", "?" and prefix operators.
inline constexpr int kMaxExpressionNesting = 64;

}  // namespace qvapkg

#endif  // QVAPKG_RULES_EXPRESSION_NESTING_H_
