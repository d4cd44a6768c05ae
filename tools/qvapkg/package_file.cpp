/*
 * Loads a package file into memory in one read and starts each error message with the file's name.
 * The content is not looked at, so an empty file succeeds with no bytes.
 */
#include "package_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace qvapkg::tool {

bool ReadPackageFile(const std::string& file, std::vector<std::uint8_t>& bytes,
                     std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    error = file + ": no such file";
    return false;
  }
  if (std::filesystem::is_directory(file, ec)) {
    error = file + ": a folder, not a package file";
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  std::ifstream in(file, std::ios::binary);
  if (ec || !in) {
    error = file + ": cannot open it for reading";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()),
          static_cast<std::streamsize>(bytes.size()));
  // Catches a file that shrank after its size was taken; bytes already has its full length then
  // and must not be used.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    error = file + ": cannot read it";
    return false;
  }
  return true;
}

}  // namespace qvapkg::tool
