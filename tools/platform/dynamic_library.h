// A shared library loaded at run time (dlopen, LoadLibrary), and the path of
// the running program, which tells where an installed library lies.
#ifndef QVAPKG_TOOLS_PLATFORM_DYNAMIC_LIBRARY_H_
#define QVAPKG_TOOLS_PLATFORM_DYNAMIC_LIBRARY_H_

#include <filesystem>
#include <string>

namespace qvapkg::tool {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary();

  // Loads the library, resolving all its symbols now.  False, with the
  // system's reason, when it cannot be loaded.
  bool Open(const std::filesystem::path& path, std::string& error);

  // The address of an exported symbol, or null.
  void* Symbol(const char* name) const;

 private:
  void Close();
  void* handle_ = nullptr;
};

// The running program's own file, or an empty path when it cannot be told.
std::filesystem::path ExecutablePath();

// A file the tool ships: the installed one, at installed_from_program
// relative to the program's folder (an installed tool never picks up a
// build tree), else in_sources, the source tree's that this build was made
// from.  Empty when neither exists.
std::filesystem::path ShippedFile(const std::filesystem::path& installed_from_program,
                                  const std::filesystem::path& in_sources);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_DYNAMIC_LIBRARY_H_
