#include "checked_package.h"

#include "package_file.h"
#include "package_index_reader.h"
#include "package_signature.h"

#include <utility>

namespace qvapkg::tool {

bool ReadCheckedPackage(const std::string& file,
                        const std::filesystem::path& public_key_file,
                        std::vector<std::uint8_t>& bytes, std::string& error) {
  std::vector<std::uint8_t> read;
  if (!ReadPackageFile(file, read, error)) return false;
  const PackageIndex index = ReadPackageIndex(read.data(), read.size());
  if (!index.markers_ok()) {
    error = file + ": " + index.problems.front().message;
    return false;
  }
  if (!public_key_file.empty() &&
      !PackageSignatureHolds(file, read, public_key_file, error)) {
    return false;
  }
  bytes = std::move(read);
  return true;
}

}  // namespace qvapkg::tool
