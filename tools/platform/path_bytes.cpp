/*
 * Converts between paths and UTF-8 strings by copying char8_t units one for one to or from char,
 * so that no conversion goes through the system's narrow encoding.
 */
#include "platform/path_bytes.h"

namespace qvapkg::tool {

std::string PathBytes(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

std::string QuotedPath(const std::filesystem::path& path) {
  return "\"" + PathBytes(path) + "\"";
}

std::string NativePathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace qvapkg::tool
