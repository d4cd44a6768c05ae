/*
 * Formats compile problems for people and converts byte offsets into lines and columns. CodeFrame
 * splits the text into lines and lets ShownLine cut each one and build the caret's indent;
 * FormatCompileErrorWithFrame joins that to the one-line form. Columns count bytes, while the
 * caret must line up with characters, so the frame code steps over UTF-8 continuation bytes.
 */
#include "compiler/compile_error.h"

#include <algorithm>
#include <string_view>

namespace qvapkg::compiler {

std::string OneLine(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare below 0x20 and
    // UTF-8 text would be escaped.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if ((u < 0x20 && c != '\t') || u == 0x7f) {
      out += "\\x";
      // High digit first: byte 0x1b becomes "\x1b".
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

namespace {

// Lines longer than this show only this much around the column.
constexpr std::size_t kFrameWidth = 120;

// In UTF-8 every byte of a character after its first has the top bits 10.
bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The line as shown (controls as "?"), cut to kFrameWidth around the byte
// at column; marker receives the caret line's lead (tabs kept, one space
// per character) up to that byte.
std::string ShownLine(std::string_view line, std::size_t column, std::string* marker) {
  std::size_t begin = 0;
  std::size_t end = line.size();
  if (line.size() > kFrameWidth) {
    // Here column is 0-based. In a 300-byte line with column 200 the window is bytes 140 to 260;
    // both ends then widen so that no character is split.
    begin = column > kFrameWidth / 2 ? column - kFrameWidth / 2 : 0;
    while (begin > 0 && IsContinuationByte(line[begin])) --begin;
    end = std::min(line.size(), begin + kFrameWidth);
    while (end < line.size() && IsContinuationByte(line[end])) ++end;
  }
  std::string shown = begin > 0 ? "..." : "";
  // The three spaces stand under the leading "...", keeping the caret aligned in a cut line.
  if (marker != nullptr) *marker = shown.empty() ? "" : "   ";
  for (std::size_t i = begin; i < end; ++i) {
    const char c = line[i];
    const auto u = static_cast<unsigned char>(c);
    const char out = (u < 0x20 && c != '\t') || u == 0x7f ? '?' : c;
    shown += out;
    if (marker != nullptr && i < column && !IsContinuationByte(c)) {
      *marker += c == '\t' ? '\t' : ' ';
    }
  }
  if (end < line.size()) shown += "...";
  return shown;
}

}  // namespace

std::string CodeFrame(const std::string& text, int line, int column) {
  if (line <= 0) return {};
  std::vector<std::string_view> lines;
  // A start equal to the size still yields a line, so "a\n" has the lines "a" and "", and a
  // problem at the very end of the text has a line to show.
  std::size_t start = 0;
  // Only the lines up to the one after the problem's are needed.
  while (start <= text.size() && static_cast<int>(lines.size()) <= line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view one(text.data() + start, end - start);
    if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
    lines.push_back(one);
    start = end + 1;
  }
  if (line > static_cast<int>(lines.size())) return {};
  const int last = std::min(line + 1, static_cast<int>(lines.size()));
  const int width = static_cast<int>(std::to_string(last).size());
  const auto number = [&](int n) {
    std::string digits = std::to_string(n);
    return std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits;
  };
  std::string frame;
  for (int n = std::max(1, line - 1); n <= last; ++n) {
    const std::string_view shown_line = lines[static_cast<std::size_t>(n - 1)];
    std::string marker;
    // Without a column the caret goes under the first byte.
    const std::size_t at = column > 0 ? static_cast<std::size_t>(column - 1) : 0;
    frame += (n == line ? "  > " : "    ") + number(n) + " | " +
             ShownLine(shown_line, at, n == line ? &marker : nullptr) + "\n";
    if (n == line) {
      frame += "    " + std::string(static_cast<std::size_t>(width), ' ') + " | " + marker + "^\n";
    }
  }
  // Drops the final line break; the loop has always added at least the problem's own line.
  frame.pop_back();
  return frame;
}

std::string FormatCompileErrorWithFrame(const CompileError& error, const std::string* text) {
  std::string formatted = FormatCompileError(error);
  if (text == nullptr) return formatted;
  const std::string frame = CodeFrame(*text, error.line, error.column);
  if (!frame.empty()) formatted += "\n" + frame;
  return formatted;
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
