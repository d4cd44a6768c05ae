// The page frame (/page-frame.js): every page's compiled template, the
// named templates and the components, as the view is given them, written
// by the compiler and read back from a build's entries so that they can
// travel without the script.
#ifndef QVAPKG_TOOLS_COMPILER_PAGE_FRAME_ENTRY_H_
#define QVAPKG_TOOLS_COMPILER_PAGE_FRAME_ENTRY_H_

#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>

namespace qvapkg::compiler {

// templates: page path -> tree; named_templates and components: objects,
// each left out of the entry when null.
std::string PageFrameEntry(const Json::Value& templates, const Json::Value& named_templates,
                           const Json::Value& components);

// {"templates": {...}, "namedTemplates": {...}, "components": {...}} of an
// entry that PageFrameEntry wrote (absent parts as empty objects); nullopt
// for any other bytes.
std::optional<Json::Value> PageFrameOfEntry(std::string_view entry);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_PAGE_FRAME_ENTRY_H_
