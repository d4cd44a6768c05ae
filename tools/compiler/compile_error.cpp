#include "compiler/compile_error.h"

namespace qvapkg::compiler {

std::string OneLine(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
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
