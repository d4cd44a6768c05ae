#include "library_client/library_instances.h"

#include <fstream>
#include <iterator>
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
  std::ifstream in(library_, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) {
    error = PathBytes(library_) + ": cannot read the library to load a fresh instance of it";
    return nullptr;
  }
  const fs::path copy =
      folder_ / ("instance-" + std::to_string(++loaded_) + "-" + PathBytes(library_.filename()));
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
  return LibraryInstance(instance.release(), [copy](const QvapkgLibrary* loaded) {
    delete loaded;  // unloads the instance with all it read
    std::error_code ec;
    fs::remove(copy, ec);
  });
}

}  // namespace qvapkg::tool
