/*
 * Turns byte offsets into line and column numbers, and problems into one-line messages.
 * FormatCompileError puts both the file name and the message through OneLine, since either may
 * carry text from the user's sources. LineAndColumnAt builds a LineIndex for a single lookup, so
 * both ways of locating an offset follow the same rules.
 */
#include "compiler/compile_error.h"

#include <algorithm>

namespace qvapkg::compiler {

std::string OneLine(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
    // characters below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if ((u < 0x20 && c != '\t') || u == 0x7f) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

std::string FormatCompileError(const CompileError& error) {
  const std::string file = OneLine(error.file);
  const std::string message = OneLine(error.message);
  if (error.line <= 0) return file + ": " + message;
  return file + ":" + std::to_string(error.line) + ":" +
         std::to_string(error.column) + ": " + message;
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
