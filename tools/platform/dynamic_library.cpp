// What every system's DynamicLibrary shares: one owner of the handle, which
// Close releases (posix/ and win32/ hold the calls that load and release).
#include "platform/dynamic_library.h"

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

}  // namespace qvapkg::tool
