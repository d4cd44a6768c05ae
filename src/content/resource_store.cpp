#include "content/resource_store.h"

#include <array>

#include "platform/platform.h"

namespace qvapkg {
namespace {

constexpr std::array<BuiltinResource, 14> kBuiltinResourceTable{{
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

// Filling in the constructor lets the function-local static make every
// concurrent first caller wait until the store is complete.
struct FilledResourceStore : ResourceStore {
  FilledResourceStore() {
    filled = true;
    FillBuiltinResources(files);
  }
};

}  // namespace

std::span<const BuiltinResource> BuiltinResourceTable() {
  return kBuiltinResourceTable;
}

bool LoadBuiltinResource(std::uint16_t id, Bytes& out) {
  const platform::ResourceBytes resource = platform::BuiltinResource(id);
  if (resource.data == nullptr || resource.size == 0) return false;
  out.assign(resource.data, resource.data + resource.size);
  return true;
}

bool FillBuiltinResources(FileStore& store, ResourceLoader load) {
  Bytes buffer;
  for (const BuiltinResource& row : kBuiltinResourceTable) {
    if (load(row.id, buffer)) {
      PutFile(std::string(row.path), buffer, true, store);
    }
  }
  return true;
}

ResourceStore& ResourceStore::Instance() {
  static FilledResourceStore store;
  return store;
}

}  // namespace qvapkg
