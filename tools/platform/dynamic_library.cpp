// What every system's DynamicLibrary shares: one owner of the handle, which
// Close releases (posix/ and win32/ hold the calls that load and release).
#include "platform/dynamic_library.h"

#include <system_error>
#include <utility>

namespace qvapkg::tool {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

DynamicLibrary::~DynamicLibrary() { Close(); }

std::filesystem::path ShippedFile(const std::filesystem::path& installed_from_program,
                                  const std::filesystem::path& in_sources) {
  namespace fs = std::filesystem;
  const auto is_file = [](const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
  };
  const fs::path program = ExecutablePath();
  if (!program.empty()) {
    const fs::path installed = program.parent_path() / installed_from_program;
    if (is_file(installed)) return installed.lexically_normal();
  }
  if (is_file(in_sources)) return in_sources;
  return {};
}

}  // namespace qvapkg::tool
