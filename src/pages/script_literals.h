// Values that a page template places inside its inline scripts.  A value
// comes from the package (its configuration, its page names), so it must
// stay a value: it can end neither the string nor the script it stands in.
// (Tags it holds are still filled by the page's later fills, as every
// inserted text is; what those insert is escaped the same way.)
#ifndef QVAPKG_PAGES_SCRIPT_LITERALS_H_
#define QVAPKG_PAGES_SCRIPT_LITERALS_H_

#include <string>
#include <string_view>

namespace qvapkg {

// text as the content of a quoted script string, single or double quotes:
// quotes, backslashes, "<", control characters and the two line
// separators written as escapes, which denote the same text.  A text
// without any of them is unchanged.
std::string ScriptStringContent(std::string_view text);

// JSON text made safe to stand in an inline script as an object literal:
// every "<", which could close the script, written as \u003c.  It occurs
// only inside strings of valid JSON, so the value it denotes is unchanged.
std::string ScriptSafeJson(std::string_view json);

}  // namespace qvapkg

#endif  // QVAPKG_PAGES_SCRIPT_LITERALS_H_
