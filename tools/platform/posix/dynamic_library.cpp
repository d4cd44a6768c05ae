/*
 * Holds one shared library at a time, opened through dlopen, and finds the running program through
 * Linux's /proc/self/exe link.
 */
#include <dlfcn.h>

#include <system_error>
#include <utility>

#include "platform/dynamic_library.h"

namespace qvapkg::tool {

bool DynamicLibrary::Open(const std::filesystem::path& path, std::string& error) {
  Close();
  // RTLD_NOW reports unresolved functions here instead of at their first call; RTLD_LOCAL keeps
  // the symbols out of later libraries' lookups.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "cannot be loaded";
    return false;
  }
  return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Close() {
  if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace qvapkg::tool
