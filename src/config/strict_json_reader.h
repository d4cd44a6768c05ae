#ifndef QVAPKG_CONFIG_STRICT_JSON_READER_H_
#define QVAPKG_CONFIG_STRICT_JSON_READER_H_

#include <json/value.h>

#include <string>

namespace qvapkg {

// Parses text with the JSON library's Reader in strict mode: no comment
// where a value is expected, an object or array root, and whatever follows
// the root value ignored (the default configuration relies on that).  On
// failure root holds what was read before the error.
bool ParseStrictJson(const std::string& text, Json::Value& root);

}  // namespace qvapkg

#endif  // QVAPKG_CONFIG_STRICT_JSON_READER_H_
