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

// The lines of text around a place, for a person to see the problem at a
// glance: the line before, the line itself with a caret under the column
// beneath it, and the line after, each numbered:
//      2 | <view>
//   >  3 |   <text>{{a +}}</text>
//        |               ^
//      4 | </view>
// Control characters show as "?", and a line longer than a screen is cut
// around the column.  Empty when line is 0 or past the end of text.
std::string CodeFrame(const std::string& text, int line, int column);

// FormatCompileError, followed by the code frame of its place in text when
// it has one: the problem's line, then the frame's lines.
std::string FormatCompileErrorWithFrame(const CompileError& error,
                                        const std::string* text);

// The text with line breaks and other control characters except tab
// escaped ("\n", "\r", "\x01"), so that a quoted expression or file name
// cannot split a problem over two lines. Backslashes stay as they are.
std::string OneLine(const std::string& text);

// Line and column (both 1-based) of a byte offset into text; an offset past
// the end is taken as the end.
void LineAndColumnAt(const std::string& text, std::size_t offset, int& line,
                     int& column);

// The same for many offsets into one text: the line starts are found once,
// and each offset costs a binary search instead of a scan from the start.
class LineIndex {
 public:
  explicit LineIndex(const std::string& text);
  void Locate(std::size_t offset, int& line, int& column) const;

 private:
  std::vector<std::size_t> line_starts_;
  std::size_t size_;
};

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_COMPILE_ERROR_H_
