// The built-in resources that the library serves under fixed virtual paths,
// as rows of path and resource id, in fill order.  Ids 106, 108 and 116 are
// in the image but have no row ("unserved" in the manifest), so no path
// serves them.  Header-only, so that a host that must know which paths the
// library answers by itself (qvapkg export) shares the table without linking
// the library.
#ifndef QVAPKG_RULES_BUILTIN_RESOURCE_TABLE_H_
#define QVAPKG_RULES_BUILTIN_RESOURCE_TABLE_H_

#include <cstdint>
#include <string_view>

namespace qvapkg {

struct BuiltinResource {
  std::string_view path;
  std::uint16_t id;
};

// One row per line of resources/manifest.txt that a path serves, generated
// from it by cmake/BuiltinResources.cmake.
inline constexpr BuiltinResource kBuiltinResourceTable[] = {
#include "rules/builtin_resource_table.inc"
};

}  // namespace qvapkg

#endif  // QVAPKG_RULES_BUILTIN_RESOURCE_TABLE_H_
