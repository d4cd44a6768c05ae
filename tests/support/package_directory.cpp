#include "support/package_directory.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "interface/package_path.h"

namespace qvapkg::testing {

std::filesystem::path PackageDirectory() {
  return std::filesystem::path(NativePackageDirectory());
}

#if !defined(_WIN32)
namespace {

// The folders this program made, removed when it ends, so that test runs do
// not leave a package folder behind in the temporary folder each time.
class MadeFolders {
 public:
  ~MadeFolders() {
    for (const std::filesystem::path& folder : folders_) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
  void Add(std::filesystem::path folder) { folders_.push_back(std::move(folder)); }

 private:
  std::vector<std::filesystem::path> folders_;
};

MadeFolders& FoldersMade() {
  static MadeFolders folders;
  return folders;
}

}  // namespace
#endif

void UseTemporaryAppDataFolder() {
#if !defined(_WIN32)
  std::string pattern =
      (std::filesystem::temp_directory_path() / "qvapkg-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary app-data folder");
  }
  FoldersMade().Add(pattern);
  setenv("XDG_DATA_HOME", pattern.c_str(), 1);
#endif
  std::filesystem::create_directories(PackageDirectory());
}

std::string UniqueKey(const std::string& stem) {
  static std::atomic<int> counter{0};
#if defined(_WIN32)
  // The system names the app-data folder, so every test program of a run,
  // and of earlier runs, shares it: keys carry a token of this process.
  static const std::string process_token = std::to_string(std::random_device{}());
  return stem + "-" + process_token + "-" + std::to_string(counter++);
#else
  return stem + "-" + std::to_string(counter++);
#endif
}

void InstallPackage(const std::string& key, const PackageBytes& bytes) {
  const std::filesystem::path file = PackageDirectory() / key;
  // A key may contain slashes, so its file can lie in a subfolder that does not exist yet.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // This also catches a failed open, which leaves the stream in a failed state.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace qvapkg::testing
