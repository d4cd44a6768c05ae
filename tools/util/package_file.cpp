#include "util/package_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace qvapkg::tool {

std::string PackageTooLargeReason(std::uintmax_t size) {
  return "the file holds " + std::to_string(size) +
         " bytes; the library reads no package of 4 GiB or more";
}

bool CheckPackageFile(const std::string& file, std::uintmax_t& size, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (!fs::exists(status)) {
    error = file + ": no such file";
    return false;
  }
  if (fs::is_directory(status)) {
    error = file + ": a folder, not a package file";
    return false;
  }
  if (!fs::is_regular_file(status)) {
    error = file + ": not a regular file, so not a package file";
    return false;
  }
  size = fs::file_size(file, ec);
  if (ec) {
    error = file + ": cannot open it for reading";
    return false;
  }
  return true;
}

bool ReadPackageFile(const std::string& file, std::vector<std::uint8_t>& bytes,
                     std::string& error) {
  std::uintmax_t size = 0;
  if (!CheckPackageFile(file, size, error)) return false;
  if (size > kLargestPackageFile) {
    error = file + ": " + PackageTooLargeReason(size);
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot open it for reading";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()),
          static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    error = file + ": cannot read it";
    return false;
  }
  return true;
}

}  // namespace qvapkg::tool
