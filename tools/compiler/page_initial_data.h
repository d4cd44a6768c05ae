// The data a page starts with, when its script gives it as a plain literal:
// Page({ data: { ... }, ... }) with objects, arrays, strings, numbers,
// true, false and null only.  The view renders it while the service still
// starts; the service's first data then follows as an ordinary change.
#ifndef QVAPKG_TOOLS_COMPILER_PAGE_INITIAL_DATA_H_
#define QVAPKG_TOOLS_COMPILER_PAGE_INITIAL_DATA_H_

#include <optional>
#include <string>
#include <string_view>

namespace qvapkg::compiler {

// The page's initial data as JSON text that JSON.parse turns into the very
// value the script's literal makes (members in their order, repeated names
// as the script has them), or nothing whenever that cannot be known for
// sure without running the script: a script that names Page more than once
// or other than as one call at its outermost level, a data member that is
// computed, spread, a method or a getter, a literal holding anything but
// plain values (names, calls, templates, spreads, computed or "__proto__"
// keys, holes, BigInts, legacy octal, lone surrogates), or nesting deeper
// than the configuration's bound.
std::optional<std::string> FindPageInitialData(std::string_view script);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_PAGE_INITIAL_DATA_H_
