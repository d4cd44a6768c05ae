/*
 * Checks that SourceMap reads a version 3 source map and leads a place in a generated script back
 * to its source. Read must succeed before Place has anything to find, and Place gives an empty
 * optional where no source is known. A hand-written map fixes the exact rules, and a script built
 * by CompileApp shows that they hold for real bundles.
 */
#include "compiler/source_map.h"

#include <gtest/gtest.h>

#include "compiler/app_compiler.h"

namespace qvapkg::compiler {
namespace {

TEST(SourceMapTest, ReadsSegmentsAcrossLinesAndSources) {
  // Line 1: col 0 <- a.js 1:1, col 4 <- a.js 1:5, col 9 unmapped;
  // line 2: col 2 <- b.ts 3:1 (source +1, line +2, column -4), col 6 <- a.js 4:2
  // (source -1, line +1, column +1: the fields run on across sources).
  SourceMap map;
  ASSERT_TRUE(map.Read(R"({"version": 3, "sources": ["a.js", "b.ts"], "names": [],)"
                       R"( "mappings": "AAAA,IAAI,K;ECEJ,IDCC"})"));
  struct Case {
    int line, column;
    const char* file;  // nullptr: no place
    int source_line, source_column;
  };
  // Place counts from 1 and the map from 0, so the segment at col 4 starts at column 5. A place
  // takes the last segment at or before it on its own line: 1:9 still belongs to 1:5, while 1:10
  // falls on the unmapped one. Nothing carries over from the line before, so 2:1 has no source.
  const Case cases[] = {
      {1, 1, "a.js", 1, 1},  {1, 4, "a.js", 1, 1},  {1, 5, "a.js", 1, 5},
      {1, 9, "a.js", 1, 5},  {1, 10, nullptr, 0, 0}, {2, 1, nullptr, 0, 0},
      {2, 3, "b.ts", 3, 1},  {2, 7, "a.js", 4, 2},  {2, 500, "a.js", 4, 2},
      {3, 1, nullptr, 0, 0}, {0, 1, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.column));
    const std::optional<SourcePlace> place = map.Place(c.line, c.column);
    if (c.file == nullptr) {
      EXPECT_FALSE(place.has_value());
      continue;
    }
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->file, c.file);
    EXPECT_EQ(place->line, c.source_line);
    EXPECT_EQ(place->column, c.source_column);
  }
}

TEST(SourceMapTest, RefusesWhatIsNoMap) {
  // In the last text each "g" says that more digits follow, so the number is refused for its
  // length although its value would be 0.
  for (const char* text : {"", "[]", R"({"version": 2, "sources": [], "mappings": ""})",
                           R"({"version": 3, "sources": ["a"], "mappings": "A!"})",
                           R"({"version": 3, "sources": ["a"], "mappings": "gggggggggA"})"}) {
    SourceMap map;
    EXPECT_FALSE(map.Read(text)) << text;
    // A refused map must answer as an empty one.
    EXPECT_FALSE(map.Place(1, 1).has_value());
  }
}

TEST(SourceMapTest, LeadsThePlacesOfABuiltServiceScriptBackToTheirSources) {
  const SourceTree sources = {
      {"app.json", R"({"pages": ["pages/a/a"]})"},
      {"pages/a/a.qvml", "<view/>"},
      {"pages/a/a.ts", "import { twice } from '../../utils/twice';\n\n"
                       "const n: number = twice(20);\nPage({ data: { marker: n + 2 } });\n"},
      {"utils/twice.js", "// doubles\nexport function twice(x) {\n  return x * 2 + 0;\n}\n"},
  };
  PackageEntries entries;
  CompileErrors errors;
  ASSERT_TRUE(CompileApp(sources, entries, errors));
  const std::string& script = entries.at("/app-service.js");
  SourceMap map;
  ASSERT_TRUE(map.Read(entries.at("/app-service.js.map")));
  struct Case {
    const char* text;  // found in the bundle
    const char* file;
    int line, column;
  };
  // These texts are searched for in the bundle, so they must be code that bundling leaves
  // unchanged.
  const Case cases[] = {
      {"marker: n + 2", "pages/a/a.ts", 4, 16},
      {"return x * 2 + 0", "utils/twice.js", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::size_t at = script.find(c.text);
    ASSERT_NE(at, std::string::npos) << script;
    // On the first line rfind gives npos, and adding 1 wraps it to 0, the right start.
    const std::size_t line_start = script.rfind('\n', at) + 1;
    const int line = 1 + static_cast<int>(std::count(script.begin(), script.begin() + at, '\n'));
    const std::optional<SourcePlace> place = map.Place(line, static_cast<int>(at - line_start) + 1);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->file, c.file);
    EXPECT_EQ(place->line, c.line);
    EXPECT_EQ(place->column, c.column);
  }
}

}  // namespace
}  // namespace qvapkg::compiler
