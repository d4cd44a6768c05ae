#include "compiler/compile_error.h"

#include <algorithm>

namespace qvapkg::compiler {

std::string FormatCompileError(const CompileError& error) {
  if (error.line <= 0) return error.file + ": " + error.message;
  return error.file + ":" + std::to_string(error.line) + ":" +
         std::to_string(error.column) + ": " + error.message;
}

void LineAndColumnAt(const std::string& text, std::size_t offset, int& line,
                     int& column) {
  LineIndex(text).Locate(offset, line, column);
}

LineIndex::LineIndex(const std::string& text) : line_starts_{0}, size_(text.size()) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') line_starts_.push_back(i + 1);
  }
}

void LineIndex::Locate(std::size_t offset, int& line, int& column) const {
  if (offset > size_) offset = size_;
  // The last line start at or before offset.
  const auto start =
      std::upper_bound(line_starts_.begin(), line_starts_.end(), offset) - 1;
  line = static_cast<int>(start - line_starts_.begin()) + 1;
  column = static_cast<int>(offset - *start) + 1;
}

}  // namespace qvapkg::compiler
