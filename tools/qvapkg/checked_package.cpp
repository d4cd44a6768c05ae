/*
 * Hands out a package's bytes only after it was read as a package and, if a key file is given, its
 * signature held.
 */
#include "checked_package.h"

#include <utility>

#include "package_index_reader.h"
#include "package_signature.h"

namespace qvapkg::tool {

bool ReadCheckedPackage(const std::string& file,
                        const std::filesystem::path& public_key_file,
                        std::vector<std::uint8_t>& bytes, std::string& error) {
  std::vector<std::uint8_t> read;
  PackageIndex index;
  if (!ReadWholePackage(file, read, index, error)) return false;
  if (!public_key_file.empty() &&
      !PackageSignatureHolds(file, read, public_key_file, error)) {
    return false;
  }
  // Moved only now, so a failure leaves the caller's bytes unchanged.
  bytes = std::move(read);
  return true;
}

}  // namespace qvapkg::tool
