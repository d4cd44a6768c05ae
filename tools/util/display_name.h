// Bytes from outside (entry names, request targets, keys) made safe to
// print on a terminal or into a log line.
#ifndef QVAPKG_TOOLS_UTIL_DISPLAY_NAME_H_
#define QVAPKG_TOOLS_UTIL_DISPLAY_NAME_H_

#include <string>
#include <string_view>

namespace qvapkg::tool {

// The text with every control character written as \xNN escapes of its
// bytes: C0 and DEL, and C1 in its UTF-8 form (\xc2\x80 to \xc2\x9f), which
// terminals obey as well.  Backslashes and double quotes are escaped too, so
// that a quoted name cannot seem to end early.  Other bytes pass unchanged.
std::string DisplayName(std::string_view text);

// Whether text holds a C1 control character (U+0080 to U+009F) in its UTF-8
// form at offset i: two bytes, "\xc2\x80" to "\xc2\x9f", which terminals
// obey as they do C0 ones (U+009B opens a control sequence).
bool IsC1ControlAt(std::string_view text, std::size_t i);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_UTIL_DISPLAY_NAME_H_
