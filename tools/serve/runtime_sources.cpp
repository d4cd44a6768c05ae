/*
 * Finds the first place in an error's text that lies in the app's own compiled code. FirstAppPlace
 * tries the colons from left to right as the one between file and line, reads the two numbers
 * after it and walks back to the path's start. RuntimeSources::Text then decides whether the build
 * holds that path.
 */
#include "serve/runtime_sources.h"

#include "compiler/compile_error.h"

namespace qvapkg::tool {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number of digits at text[at...], read into number (at most eight
// digits count); 0 when there is none.
std::size_t ReadNumber(std::string_view text, std::size_t at, int& number) {
  number = 0;
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) {
    // Digits past the eighth are counted but not added, so number cannot overflow and the caller
    // still lands behind the last digit: "123456789" gives 12345678 and returns 9.
    if (end - at < 8) number = number * 10 + (text[end] - '0');
    ++end;
  }
  return end - at;
}

bool EndsPath(char c) {
  return c == ' ' || c == '(' || c == '@' || c == '\n' || c == '\t' || c == '"' || c == '\'';
}

}  // namespace

const std::string* RuntimeSources::Text(const std::string& file) const {
  if (templates != nullptr) {
    const auto found = templates->find(file);
    if (found != templates->end()) return &found->second;
  }
  return map != nullptr ? map->Text(file) : nullptr;
}

std::optional<AppPlace> FirstAppPlace(std::string_view text, const RuntimeSources& sources) {
  for (std::size_t colon = text.find(':'); colon != std::string_view::npos;
       colon = text.find(':', colon + 1)) {
    int line = 0;
    int column = 0;
    const std::size_t line_digits = ReadNumber(text, colon + 1, line);
    const std::size_t second = colon + 1 + line_digits;
    if (line_digits == 0 || second >= text.size() || text[second] != ':' ||
        ReadNumber(text, second + 1, column) == 0) {
      continue;
    }
    std::size_t start = colon;
    while (start > 0 && !EndsPath(text[start - 1])) --start;
    const std::string file(text.substr(start, colon - start));
    // Skipping a dependency's place lets the search reach the app's own code later in the trace.
    if (file.empty() || file.find("node_modules/") != std::string::npos) continue;
    const std::string* source = sources.Text(file);
    if (source == nullptr) continue;
    return AppPlace{file + ":" + std::to_string(line) + ":" + std::to_string(column),
                    compiler::CodeFrame(*source, line, column)};
  }
  return std::nullopt;
}

}  // namespace qvapkg::tool
