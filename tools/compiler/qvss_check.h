// qvss is CSS plus the rpx unit and is passed on as written; this check
// catches the mistakes that would silently drop the rest of a stylesheet.
#ifndef QVAPKG_TOOLS_COMPILER_QVSS_CHECK_H_
#define QVAPKG_TOOLS_COMPILER_QVSS_CHECK_H_

#include <string>

#include "compiler/compile_error.h"

namespace qvapkg::compiler {

// True when every comment and string is closed and the braces balance;
// otherwise appends one error and returns false.
bool CheckQvss(const std::string& file, const std::string& text,
               CompileErrors& errors);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_QVSS_CHECK_H_
