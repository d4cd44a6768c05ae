#ifndef QVAPKG_BASE_REPLACE_SUFFIX_H_
#define QVAPKG_BASE_REPLACE_SUFFIX_H_

#include <string>
#include <string_view>

namespace qvapkg {

// When the last occurrence of suffix in text reaches the end of text,
// replaces it by replacement and returns true; otherwise leaves text alone
// and returns false.  Byte for byte and case-sensitive.
bool ReplaceSuffix(std::string& text, std::string_view suffix,
                   std::string_view replacement);

}  // namespace qvapkg

#endif  // QVAPKG_BASE_REPLACE_SUFFIX_H_
