/*
 * Loads a package into a local value, checks its header and then its signature on those same
 * bytes, and hands it over only when both hold.
 */
#include "package_io/checked_package.h"

#include <utility>

#include "signature/package_signature.h"

namespace qvapkg::tool {

PackageCheck ReadCheckedPackage(const std::filesystem::path& file,
                                const std::filesystem::path& public_key_file,
                                CheckedPackage& package, std::string& error) {
  CheckedPackage read;
  if (!ReadWholePackage(file, read.bytes, read.index, error)) return PackageCheck::kNotAPackage;
  // Without a key file, kTaken vouches only for the header and its markers; index.problems may
  // still list faults.
  if (!public_key_file.empty() &&
      !PackageSignatureHolds(file, read.bytes, public_key_file, error)) {
    return PackageCheck::kNotSigned;
  }
  package = std::move(read);
  return PackageCheck::kTaken;
}

}  // namespace qvapkg::tool
