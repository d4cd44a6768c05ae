// Cuts the bodies of script elements out of an HTML text.
#ifndef QVAPKG_PAGES_SCRIPT_BODIES_H_
#define QVAPKG_PAGES_SCRIPT_BODIES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvapkg {

// Appends to out, in source order and with nothing between them, the bodies
// of the elements opened by the bare tag "<script>".  Openings with
// attributes or in other letter case are not matched; the first
// "</script>" after an opening ends it; an unterminated element and
// everything after it contribute nothing.  Out is not cleared.
void ExtractScriptBodies(std::string_view source, std::string& out);

// The same into bytes, for a script that goes straight into a store: the
// page frame's can be megabytes.
void ExtractScriptBodies(std::string_view source,
                         std::vector<std::uint8_t>& out);

}  // namespace qvapkg

#endif  // QVAPKG_PAGES_SCRIPT_BODIES_H_
