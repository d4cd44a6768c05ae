/*
 * Decodes the mappings of a source map and looks places up in them. Read must come first: it turns
 * the mappings into one list of segments for each generated line, and Place searches the list of
 * the line asked for. Lines and columns are 0-based inside and 1-based at Place, which converts
 * both ways. Text looks up the source texts that Read stored.
 */
#include "compiler/source_map.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>

#include "rules/config_nesting.h"

namespace qvapkg::compiler {
namespace {

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// One base-64 VLQ number of the mappings; false on a malformed one.
bool ReadVlq(const std::string& text, std::size_t& at, std::int64_t& value) {
  std::int64_t result = 0;
  int shift = 0;
  for (;;) {
    // Stops after seven digits, whose 35 bits fit in result.
    if (at >= text.size() || shift > 31) return false;
    const int digit = Base64Digit(text[at++]);
    if (digit < 0) return false;
    // Each digit carries five bits, lowest first, and 32 marks that more follow; the lowest bit of
    // the result is the sign. "2H" is 54 and 7: 22 + (7 << 5) = 246, so 123; "D" is 3, so -1.
    result |= static_cast<std::int64_t>(digit & 31) << shift;
    shift += 5;
    if ((digit & 32) == 0) break;
  }
  value = (result & 1) != 0 ? -(result >> 1) : result >> 1;
  return true;
}

}  // namespace

bool SourceMap::Read(const std::string& json) {
  sources_.clear();
  texts_.clear();
  lines_.clear();
  Json::Value map;
  Json::Reader reader;
  // The order matters: nesting is bounded before the parser runs, and members are asked for only
  // once map is known to be an object.
  if (FindNestingBeyond(json, kMaxConfigNesting) != std::string::npos ||
      !reader.parse(json, map, false) || !map.isObject() || map["version"] != 3 ||
      !map["sources"].isArray() || !map["mappings"].isString()) {
    return false;
  }
  for (const Json::Value& source : map["sources"]) sources_.push_back(source.asString());
  const Json::Value& contents = map["sourcesContent"];
  if (contents.isArray()) {
    for (Json::ArrayIndex i = 0; i < contents.size() && i < sources_.size(); ++i) {
      if (contents[i].isString()) texts_[sources_[i]] = contents[i].asString();
    }
  }
  const std::string mappings = map["mappings"].asString();
  std::int64_t source = 0, line = 0, column = 0, generated = 0;
  lines_.emplace_back();
  for (std::size_t at = 0; at < mappings.size();) {
    if (mappings[at] == ';') {
      lines_.emplace_back();
      generated = 0;
      ++at;
      continue;
    }
    if (mappings[at] == ',') {
      ++at;
      continue;
    }
    // Generated columns start again on each line; the other fields run on.
    std::int64_t fields[4] = {0, 0, 0, 0};
    int count = 0;
    // A fifth field, the index of a name, is read past but not kept.
    while (at < mappings.size() && mappings[at] != ',' && mappings[at] != ';' && count < 5) {
      std::int64_t value = 0;
      if (!ReadVlq(mappings, at, value)) {
        lines_.clear();
        return false;
      }
      if (count < 4) fields[count] = value;
      ++count;
    }
    std::vector<Segment>& segments = lines_.back();
    generated += fields[0];
    if (count >= 4) {
      // The sums take in the deltas before the range check, since later segments count on from a
      // dropped one too.
      source += fields[1];
      line += fields[2];
      column += fields[3];
      if (source >= 0 && static_cast<std::size_t>(source) < sources_.size() && line >= 0 &&
          column >= 0 && generated >= 0) {
        segments.push_back(Segment{static_cast<std::int32_t>(generated),
                                   static_cast<std::int32_t>(source),
                                   static_cast<std::int32_t>(line),
                                   static_cast<std::int32_t>(column)});
      }
    } else if (generated >= 0) {
      // A segment without a source: what follows on the line came from
      // nowhere in the sources.
      segments.push_back(Segment{static_cast<std::int32_t>(generated), -1, 0, 0});
    }
  }
  return true;
}

std::optional<SourcePlace> SourceMap::Place(int line, int column) const {
  if (line < 1 || static_cast<std::size_t>(line) > lines_.size()) return std::nullopt;
  const std::vector<Segment>& segments = lines_[static_cast<std::size_t>(line - 1)];
  // Finds the first segment past the column, then steps back one. Columns must ascend within a
  // line, as Read does not sort them. With segments at 0, 4 and 10, column 8 is 7 inside and finds
  // the one at 4.
  const auto after = std::upper_bound(
      segments.begin(), segments.end(), column - 1,
      [](int wanted, const Segment& segment) { return wanted < segment.column; });
  if (after == segments.begin()) return std::nullopt;
  const Segment& segment = *std::prev(after);
  if (segment.source < 0) return std::nullopt;
  return SourcePlace{sources_[static_cast<std::size_t>(segment.source)], segment.line + 1,
                     segment.original_column + 1};
}

// The pointer leads into texts_ and holds until the next Read.
const std::string* SourceMap::Text(const std::string& file) const {
  const auto found = texts_.find(file);
  return found == texts_.end() ? nullptr : &found->second;
}

}  // namespace qvapkg::compiler
