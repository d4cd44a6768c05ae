// The tokens of a JavaScript or TypeScript text, enough to find the shape
// of its outermost statements without running or bundling it: comments and
// white space dropped, strings, templates and regular expressions kept
// whole, brackets matched.  Where a "/" starts a regular expression is told
// from the token before it, as most tools do; a text where that guess goes
// wrong usually ends with brackets that do not match, which is reported as
// a text that cannot be read.
#ifndef QVAPKG_TOOLS_COMPILER_SCRIPT_TOKENS_H_
#define QVAPKG_TOOLS_COMPILER_SCRIPT_TOKENS_H_

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace qvapkg::compiler {

enum class TokenKind {
  kName,        // identifiers, keywords and #private names
  kString,      // '...' or "...", quotes included
  kNumber,      // as written, "0x1F", "1_000", ".5e3", "10n"
  kTemplate,    // a template literal or a piece of one between substitutions
  kRegex,       // /.../flags
  kPunctuator,  // "...", "?.", "++", "--", "=>", else one character
};

struct ScriptToken {
  TokenKind kind;
  std::string_view text;
  // How many brackets ((, [, { and template substitutions) enclose it.
  std::size_t depth;
  // For an opening bracket, the index of the token that closes it.
  std::size_t match;
};

// The tokens of source, or nothing when it is not well formed as far as
// tokens tell (an unterminated string or comment, brackets that do not
// match).  The views point into source.
std::optional<std::vector<ScriptToken>> TokenizeScript(std::string_view source);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_SCRIPT_TOKENS_H_
