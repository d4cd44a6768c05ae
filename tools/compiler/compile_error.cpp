#include "compiler/compile_error.h"

namespace qvapkg::compiler {

std::string FormatCompileError(const CompileError& error) {
  if (error.line <= 0) return error.file + ": " + error.message;
  return error.file + ":" + std::to_string(error.line) + ":" +
         std::to_string(error.column) + ": " + error.message;
}

void LineAndColumnAt(const std::string& text, std::size_t offset, int& line,
                     int& column) {
  line = 1;
  column = 1;
  const std::size_t end = offset < text.size() ? offset : text.size();
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

}  // namespace qvapkg::compiler
