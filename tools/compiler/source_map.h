// Reads a source map (version 3, as the script bundler writes it) to tell
// which source file, line and column a place in the bundled script came from.
#ifndef QVAPKG_TOOLS_COMPILER_SOURCE_MAP_H_
#define QVAPKG_TOOLS_COMPILER_SOURCE_MAP_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvapkg::compiler {

struct SourcePlace {
  std::string file;  // as the map names it ("pages/a/a.js")
  int line = 0;      // 1-based
  int column = 0;    // 1-based
};

class SourceMap {
 public:
  // False when the text is no source map of version 3; the map then
  // places nothing.
  bool Read(const std::string& json);

  // Where the generated line and column (both 1-based, as browsers report
  // them) came from: the nearest mapped place at or before it on its line.
  std::optional<SourcePlace> Place(int line, int column) const;

  // The text of a source as the map holds it ("sourcesContent"), or null
  // when the map names no such source or holds no text for it.
  const std::string* Text(const std::string& file) const;

 private:
  struct Segment {
    std::int32_t column;  // 0-based, generated
    std::int32_t source;
    std::int32_t line;    // 0-based, original
    std::int32_t original_column;
  };
  std::vector<std::string> sources_;
  std::map<std::string, std::string> texts_;  // source -> its text
  std::vector<std::vector<Segment>> lines_;
};

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_SOURCE_MAP_H_
