/*
 * Loads separate instances of the library, each from a numbered copy of its file, and ties their
 * lives to shared pointers. Load writes the copy, loads it and attaches a deleter that undoes
 * both. AskInstance puts a reference into the answer, so the instance stays loaded while the
 * answer holds its buffers.
 */
#include "library_client/library_instances.h"

#include <fstream>
#include <system_error>
#include <utility>

#include "platform/new_file.h"
#include "platform/path_bytes.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;

LibraryAnswer AskInstance(const LibraryInstance& instance, const std::string& key,
                          const std::string& request_path, const std::string& query) {
  LibraryAnswer answer = instance->Ask(key, request_path, query);
  answer.owner_ = instance;
  return answer;
}

LibraryInstances::LibraryInstances(fs::path library, fs::path folder)
    : library_(std::move(library)), folder_(std::move(folder)) {}

LibraryInstance LibraryInstances::Load(std::string& error) {
  // Read at its size: GCC 12 for MinGW-w64 finds a null dereference, and
  // with warnings as errors fails the build, in an inlined
  // istreambuf_iterator.
  std::ifstream in(library_, std::ios::binary | std::ios::ate);
  std::string bytes;
  if (in) {
    bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  if (!in) {
    error = PathBytes(library_) + ": cannot read the library to load a fresh instance of it";
    return nullptr;
  }
  // The number rises on failed loads too, so one object does not repeat a name. It changes without
  // a lock, so calls of Load on one object must not overlap.
  fs::path copy = folder_ / ("instance-" + std::to_string(++loaded_) + "-");
  copy += library_.filename();
  std::string reason;
  if (CreateNewFile(copy, bytes, FileAccess::kOwnerOnly, reason) != NewFileResult::kCreated) {
    error = PathBytes(copy) + ": cannot write a copy of the library: " + reason;
    return nullptr;
  }
  auto instance = std::make_unique<QvapkgLibrary>();
  if (!LoadQvapkgLibrary({copy}, *instance, error)) {
    std::error_code ec;
    fs::remove(copy, ec);
    return nullptr;
  }
  // The deleter holds the path by value and may outlive the LibraryInstances object. It unloads
  // first, because Windows does not delete a library file in use.
  return LibraryInstance(instance.release(), [copy](const QvapkgLibrary* loaded) {
    delete loaded;  // unloads the instance with all it read
    std::error_code ec;
    fs::remove(copy, ec);
  });
}

}  // namespace qvapkg::tool
