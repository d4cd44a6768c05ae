/*
 * Loads a library at run time, looks up its symbols, and finds the running program's own path.
 * handle_ is null while nothing is loaded, and pointers from Symbol must not be used after Close.
 */
#include <windows.h>

#include <string>
#include <utility>

#include "platform/dynamic_library.h"
#include "platform/win32/last_error.h"

namespace qvapkg::tool {

bool DynamicLibrary::Open(const std::filesystem::path& path, std::string& error) {
  Close();
  handle_ = LoadLibraryW(path.c_str());
  if (handle_ == nullptr) {
    error = LastErrorText();
    return false;
  }
  return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void DynamicLibrary::Close() {
  if (handle_ != nullptr) {
    // The member is cleared as it is read, so a second Close does nothing.
    FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
  }
}

std::filesystem::path ExecutablePath() {
  std::wstring buffer(32768, L'\0');
  const DWORD length =
      GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A length that fills the buffer means the path was cut short.
  if (length == 0 || length >= buffer.size()) return {};
  buffer.resize(length);
  return std::filesystem::path(buffer);
}

}  // namespace qvapkg::tool
