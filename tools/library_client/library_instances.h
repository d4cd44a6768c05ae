// Fresh instances of the qvapkg library for a long-running watch.  The
// library loads each key once and keeps it until it is unloaded, so a
// server that installs build after build under new keys would hold every
// build it ever served.  Each build gets an instance of its own instead:
// the library file copied under a new name (the system hands back the
// instance already loaded for a name it knows), loaded through its exports,
// and unloaded with everything it read once the last answer of it is gone.
#ifndef QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_INSTANCES_H_
#define QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_INSTANCES_H_

#include <filesystem>
#include <memory>
#include <string>

#include "library_client/library_loader.h"

namespace qvapkg::tool {

using LibraryInstance = std::shared_ptr<const QvapkgLibrary>;

// Asks the instance as QvapkgLibrary::Ask does; the answer keeps the
// instance loaded until it is released, since its buffers are the
// instance's to free.
LibraryAnswer AskInstance(const LibraryInstance& instance, const std::string& key,
                          const std::string& request_path, const std::string& query = {});

class LibraryInstances {
 public:
  // library: the file of the library already loaded and checked; folder:
  // a folder of this process's own for the copies, which must exist.
  LibraryInstances(std::filesystem::path library, std::filesystem::path folder);

  // A new instance, or null with the reason.  Releasing the last reference
  // unloads it and removes its copy; that may happen on any thread.
  LibraryInstance Load(std::string& error);

 private:
  std::filesystem::path library_;
  std::filesystem::path folder_;
  unsigned loaded_ = 0;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_INSTANCES_H_
