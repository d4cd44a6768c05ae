// A problem in a mini-app's source, located for the person who wrote it.
#ifndef QVAPKG_TOOLS_COMPILER_COMPILE_ERROR_H_
#define QVAPKG_TOOLS_COMPILER_COMPILE_ERROR_H_

#include <string>
#include <vector>

namespace qvapkg::compiler {

struct CompileError {
  std::string file;  // relative to the source root, "/" separated
  int line = 0;      // 1-based; 0 when the problem has no one place
  int column = 0;    // 1-based, in bytes
  std::string message;
};

using CompileErrors = std::vector<CompileError>;

// "file:line:column: message", or "file: message" without a place; always
// one line (see OneLine).
std::string FormatCompileError(const CompileError& error);

// The text with line breaks and other control characters except tab
// escaped ("\n", "\r", "\x01"), so that a quoted expression or file name
// cannot split a problem over two lines. Backslashes stay as they are.
std::string OneLine(const std::string& text);

// Line and column (both 1-based) of a byte offset into text.
void LineAndColumnAt(const std::string& text, std::size_t offset, int& line,
                     int& column);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_COMPILE_ERROR_H_
