// How deep a package's JSON may nest ("/app-config.json", and the component
// definitions the compiler writes into it), and how deep a text nests, found
// without parsing it: the JSON reader recurses once per level, so a text is
// measured before it is read.
#ifndef QVAPKG_RULES_CONFIG_NESTING_H_
#define QVAPKG_RULES_CONFIG_NESTING_H_

#include <cstddef>
#include <string_view>

namespace qvapkg {

// The deepest nesting of arrays and objects, the root counted as one level,
// that "/app-config.json" may have.  The JSON reader recurses once per level
// and stops only at 1000 levels, by then using about half a megabyte of
// stack, more than a host thread may have; real configurations need fewer
// than ten levels.
inline constexpr int kMaxConfigNesting = 64;

// The offset of the "[" or "{" that opens level limit + 1 of the root value
// of text (the root counted as level one), or std::string_view::npos when
// the root value nests no deeper than limit.  Tokens are skipped the way the
// reader reads them, so brackets inside strings and comments do not count;
// the scan ends with the root value, as the reader does.
std::size_t FindNestingBeyond(std::string_view text, int limit);

}  // namespace qvapkg

#endif  // QVAPKG_RULES_CONFIG_NESTING_H_
