#include "content/resource_store.h"

#include "rules/builtin_resource_table.h"
#include "platform/platform.h"

namespace qvapkg {
namespace {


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
