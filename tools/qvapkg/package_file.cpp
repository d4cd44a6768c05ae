#include "package_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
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
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot open it for reading";
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = file + ": cannot read it";
    return false;
  }
  return true;
}

}  // namespace qvapkg::tool
