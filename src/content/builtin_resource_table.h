// The built-in resources that the library serves under fixed virtual paths,
// as rows of path and resource id, in fill order.  Ids 106, 108 and 116 are
// in the image but have no row, so no path serves them.  Header-only, so
// that a host that must know which paths the library answers by itself
// (qvapkg export) shares the table without linking the library.
#ifndef QVAPKG_CONTENT_BUILTIN_RESOURCE_TABLE_H_
#define QVAPKG_CONTENT_BUILTIN_RESOURCE_TABLE_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace qvapkg {

struct BuiltinResource {
  std::string_view path;
  std::uint16_t id;
};

inline constexpr std::array<BuiltinResource, 14> kBuiltinResourceTable{{
    {"/css/app.css", 104},
    {"/css/index.css", 105},
    {"/images/loading.gif", 107},
    {"/script/bridge.js", 109},
    {"/script/build.js", 110},
    {"/script/recorder.js", 111},
    {"/script/recorderWorker.js", 112},
    {"/script/service.js", 113},
    {"/script/view.js", 114},
    {"/script/ViewBridge.js", 115},
    {"/template/index.html", 117},
    {"/template/service.html", 118},
    {"/template/view.html", 119},
    {"/images/kd.png", 120},
}};

}  // namespace qvapkg

#endif  // QVAPKG_CONTENT_BUILTIN_RESOURCE_TABLE_H_
