/*
 * Checks a package file and loads it into memory. ReadPackageFile runs CheckPackageFile first,
 * then holds the size it reports against the limit, and only then opens the file and makes the
 * buffer.
 */
#include "util/package_file.h"

#include <fstream>
#include <system_error>

#include "platform/path_bytes.h"

namespace qvapkg::tool {

std::string PackageTooLargeReason(std::uintmax_t size) {
  return "the file holds " + std::to_string(size) +
         " bytes; the library reads no package of 4 GiB or more";
}

bool CheckPackageFile(const std::filesystem::path& file, std::uintmax_t& size, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Status follows symbolic links, so a link to a regular file is accepted and a dangling one
  // counts as missing.
  const fs::file_status status = fs::status(file, ec);
  if (!fs::exists(status)) {
    error = NativePathText(file) + ": no such file";
    return false;
  }
  // Folders would fail the next test too; they are caught first to get a plainer message.
  if (fs::is_directory(status)) {
    error = NativePathText(file) + ": a folder, not a package file";
    return false;
  }
  if (!fs::is_regular_file(status)) {
    error = NativePathText(file) + ": not a regular file, so not a package file";
    return false;
  }
  size = fs::file_size(file, ec);
  if (ec) {
    error = NativePathText(file) + ": cannot open it for reading";
    return false;
  }
  return true;
}

bool ReadPackageFile(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes,
                     std::string& error) {
  std::uintmax_t size = 0;
  if (!CheckPackageFile(file, size, error)) return false;
  if (size > kLargestPackageFile) {
    error = NativePathText(file) + ": " + PackageTooLargeReason(size);
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = NativePathText(file) + ": cannot open it for reading";
    return false;
  }
  // The buffer takes its length from the size checked above, so a file that has shrunk since then
  // gives a short count below and is refused.
  bytes.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()),
          static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    error = NativePathText(file) + ": cannot read it";
    return false;
  }
  return true;
}

}  // namespace qvapkg::tool
