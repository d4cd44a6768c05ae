// How deep a JSON text nests, found without parsing it: the JSON reader
// recurses once per level, so a text is measured before it is read.
#ifndef QVAPKG_BASE_JSON_NESTING_H_
#define QVAPKG_BASE_JSON_NESTING_H_

#include <cstddef>
#include <string_view>

namespace qvapkg {

// The offset of the "[" or "{" that opens level limit + 1 of the root value
// of text (the root counted as level one), or std::string_view::npos when
// the root value nests no deeper than limit.  Tokens are skipped the way the
// reader reads them, so brackets inside strings and comments do not count;
// the scan ends with the root value, as the reader does.
std::size_t FindNestingBeyond(std::string_view text, int limit);

}  // namespace qvapkg

#endif  // QVAPKG_BASE_JSON_NESTING_H_
