/*
 * Scans a stylesheet once from left to right without parsing it: comments and strings are jumped
 * over whole, so braces inside them do not count, and the offsets of open braces wait on a stack.
 * The first mistake ends the scan, since Fail adds its error and returns the false that the caller
 * passes on.
 */
#include "compiler/qvss_check.h"

#include <vector>

namespace qvapkg::compiler {
namespace {

bool Fail(const std::string& file, const std::string& text, std::size_t at,
          const std::string& message, CompileErrors& errors) {
  CompileError error;
  error.file = file;
  LineAndColumnAt(text, at, error.line, error.column);
  error.message = message;
  errors.push_back(error);
  return false;
}

}  // namespace

bool CheckQvss(const std::string& file, const std::string& text,
               CompileErrors& errors) {
  std::vector<std::size_t> open_braces;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) {
        return Fail(file, text, i, "comment is not closed by \"*/\"", errors);
      }
      i = end + 2;
    } else if (c == '"' || c == '\'') {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != c && text[j] != '\n') {
        // A backslash takes the next byte with it, so an escaped quote or line break does not end
        // the string. The step may pass the end of the text, hence the >= below.
        j += text[j] == '\\' ? 2 : 1;
      }
      if (j >= text.size() || text[j] != c) {
        return Fail(file, text, i, std::string("string is not closed by ") + c,
                    errors);
      }
      i = j + 1;
    } else if (c == '{') {
      // Tested before the push: 32 open blocks are allowed and the 33rd is refused at its own
      // brace.
      if (open_braces.size() == kMaxQvssNesting) {
        return Fail(file, text, i,
                    "blocks nest deeper than " + std::to_string(kMaxQvssNesting) +
                        " levels; flatten the nested rules",
                    errors);
      }
      open_braces.push_back(i++);
    } else if (c == '}') {
      if (open_braces.empty()) {
        return Fail(file, text, i, "\"}\" closes no block", errors);
      }
      open_braces.pop_back();
      ++i;
    } else {
      ++i;
    }
  }
  if (!open_braces.empty()) {
    // The innermost brace left open is named: in "a{b{}" the "}" pops offset 3, so the error
    // points at offset 1.
    return Fail(file, text, open_braces.back(), "\"{\" is not closed by \"}\"",
                errors);
  }
  return true;
}

}  // namespace qvapkg::compiler
