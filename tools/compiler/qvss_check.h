// qvss is CSS plus the rpx unit and is passed on as written; this check
// catches the mistakes that would silently drop the rest of a stylesheet.
#ifndef QVAPKG_TOOLS_COMPILER_QVSS_CHECK_H_
#define QVAPKG_TOOLS_COMPILER_QVSS_CHECK_H_

#include <cstddef>
#include <string>

#include "compiler/compile_error.h"

namespace qvapkg::compiler {

// Blocks (rules, @media, nested rules) nest at most this deep: a browser
// parses a stylesheet nested thousands deep by recursion and its tab may
// crash, while a real stylesheet nests a few levels.
inline constexpr std::size_t kMaxQvssNesting = 32;

// True when every comment and string is closed, the braces balance and nest
// at most kMaxQvssNesting deep; otherwise appends one error and returns
// false.
bool CheckQvss(const std::string& file, const std::string& text,
               CompileErrors& errors);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_QVSS_CHECK_H_
