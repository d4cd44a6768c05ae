/*
 * Loads a whole file in one read, after its kind and size have been checked, so that no buffer is
 * made for a file that is refused.
 */
#include "signature/small_file.h"

#include <fstream>
#include <system_error>

#include "platform/path_bytes.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;

bool ReadSmallFile(const fs::path& file, std::uintmax_t limit, std::string_view kind,
                   std::string& text, std::string& error) {
  const std::string name = "\"" + PathBytes(file) + "\": ";
  std::error_code ec;
  const auto status = fs::status(file, ec);
  if (!fs::exists(status)) {
    error = name + "no such " + std::string(kind);
    return false;
  }
  if (!fs::is_regular_file(status)) {
    error = name + "not a " + std::string(kind) + " (a folder or a special file)";
    return false;
  }
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > limit) {
    error = name + "too large for a " + std::string(kind);
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  text.assign(static_cast<std::size_t>(size), '\0');
  // An empty file passes: zero bytes are asked for and zero arrive. A file that shrank after
  // file_size comes up short and fails.
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in || static_cast<std::uintmax_t>(in.gcount()) != size) {
    error = name + "cannot read it";
    return false;
  }
  return true;
}

}  // namespace qvapkg::tool
