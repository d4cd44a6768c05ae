// A folder of one build step's own below the system's temporary folder,
// readable by this user alone and removed with everything in it at the end.
#ifndef QVAPKG_TOOLS_COMPILER_PRIVATE_FOLDER_H_
#define QVAPKG_TOOLS_COMPILER_PRIVATE_FOLDER_H_

#include <filesystem>
#include <string>

namespace qvapkg::compiler {

class PrivateFolder {
 public:
  PrivateFolder() = default;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  // Creates a new folder whose name begins with prefix; false, with the
  // reason, when none could be made private to this user.
  bool Create(const std::string& prefix, std::string& error);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_PRIVATE_FOLDER_H_
