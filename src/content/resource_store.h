// The built-in runtime: the templates, scripts, stylesheets and images that
// the library carries in its own image, loaded once per process into one
// FileStore behind every package's own files.
#ifndef QVAPKG_CONTENT_RESOURCE_STORE_H_
#define QVAPKG_CONTENT_RESOURCE_STORE_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "rules/builtin_resource_table.h"
#include "content/file_store.h"

namespace qvapkg {

// The served resources, in fill order.  Ids 106, 108 and 116 are in the
// image but have no row, so no path serves them.
std::span<const BuiltinResource> BuiltinResourceTable();

// Replaces out's content with the resource's bytes and returns true when the
// resource exists and is not empty; otherwise returns false, out untouched.
bool LoadBuiltinResource(std::uint16_t id, Bytes& out);

// Loads every table row whose resource loads into the store (overwriting);
// rows that fail are skipped.  The loader is a parameter so that a missing
// resource can be shown without a broken image.  Always returns true.
using ResourceLoader = bool (*)(std::uint16_t id, Bytes& out);
bool FillBuiltinResources(FileStore& store,
                          ResourceLoader load = LoadBuiltinResource);

struct ResourceStore {
  FileStore files;
  bool filled = false;

  // The process-wide store, created and filled by the first call; callers
  // that arrive during the fill wait until it is complete.
  static ResourceStore& Instance();
};

}  // namespace qvapkg

#endif  // QVAPKG_CONTENT_RESOURCE_STORE_H_
