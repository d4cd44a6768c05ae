// JSON text for the scripts that the library inlines into view pages.
#ifndef QVAPKG_TOOLS_COMPILER_SCRIPT_TEXT_H_
#define QVAPKG_TOOLS_COMPILER_SCRIPT_TEXT_H_

#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>

namespace qvapkg::compiler {

// Compact JSON text, UTF-8 kept as it is.
std::string CompactJson(const Json::Value& value);

// Compact JSON that is safe inside a <script> element of a generated page:
// every "<" is written \u003c (no "</script>" or "<!--" can end or change the
// element) and every "_." is written _\u002e (no text can be taken for a
// tag of the page templates, which are filled after the script is inserted).
// Both characters only occur inside strings in JSON text, where the escapes
// mean the same characters.
std::string JsonForInlineScript(const Json::Value& value);

// The value of JSON text such as JsonForInlineScript writes: exactly one
// value of any kind and nothing after it; nullopt for any other text.
std::optional<Json::Value> ValueOfJson(std::string_view json);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_SCRIPT_TEXT_H_
