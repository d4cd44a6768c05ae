/*
 * Open picks the app-data folder, both forms of Install go through Place, and the destructor
 * removes the results. Place finds a free key, lets a callback write the content into a new file
 * and commits it; only then does the key enter installed_. Uninstall and the destructor pick
 * package files to delete from that list, so a file found under a wanted key is not touched by
 * them.
 */
#include "package_io/package_install.h"

#include <algorithm>
#include <system_error>

#include "util/app_key.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;

PackageFolder::~PackageFolder() {
  const fs::path packages = directory();
  std::error_code ignored;
  // Empty when no folder was chosen; joining a key to it would name a file in the working
  // directory.
  if (!packages.empty()) {
    for (const std::string& key : installed_) fs::remove(packages / key, ignored);
  }
  if (app_data_.created) fs::remove_all(app_data_.folder, ignored);
}

bool PackageFolder::Open(const fs::path& data_dir, std::string& error) {
  return ChooseAppDataFolder(data_dir, app_data_, error);
}

fs::path PackageFolder::directory() const {
  return app_data_.folder.empty() ? fs::path() : PackageDirectoryOf(app_data_);
}

bool PackageFolder::Place(const std::string& wanted_key, std::string& key,
                          std::string& error,
                          const std::function<bool(OutputFile&, std::string&)>& write) {
  // A copy: callers may pass the same string as wanted_key and key.
  const std::string wanted = wanted_key;
  if (!IsHostLabel(wanted)) {
    error = "\"" + wanted + "\" cannot be a key: use letters, digits, \"_\" and "
            "\"-\" (at most 63), or give one with --key";
    return false;
  }
  const fs::path packages = directory();
  if (packages.empty()) {
    error = "the app-data folder is unknown; give one with --data-dir";
    return false;
  }
  std::error_code ec;
  fs::create_directories(packages, ec);
  if (ec) {
    error = "\"" + PathBytes(packages) + "\": cannot create the package "
            "directory: " + ec.message();
    return false;
  }
  // Another program's package, or one of another serve, keeps its key; so
  // does every package of this folder, also under a key that differs from
  // the candidate only in case, which the library takes for the same one.
  const auto chosen_already = [this](const std::string& candidate) {
    return std::any_of(installed_.begin(), installed_.end(), [&](const std::string& installed) {
      return SameKey(installed, candidate);
    });
  };
  // For "hello" the rounds try "hello", "hello-2", "hello-3". The suffix can break the length
  // limit: with 63 characters, "-2" makes 65 and ends the search.
  for (int number = 1;; ++number) {
    const std::string candidate =
        number == 1 ? wanted : wanted + "-" + std::to_string(number);
    if (!IsHostLabel(candidate) || number > 1000) break;
    if (chosen_already(candidate)) continue;
    const fs::path file = packages / candidate;
    // symlink_status also sees a link whose target is missing, which a test that follows links
    // would take for a free name.
    if (fs::exists(fs::symlink_status(file, ec))) continue;
    OutputFile out;
    bool taken = false;
    // Runs afresh for each candidate that gets this far, so write must give the same content when
    // called again.
    if (!out.Open(file, error) || !write(out, error)) return false;
    if (out.CommitWithoutReplacing(taken, error)) {
      installed_.push_back(candidate);
      key = candidate;
      return true;
    }
    // The name can be taken between the look above and the commit; taken then sends the loop to
    // the next number, while another failure ends it.
    if (!taken) return false;
  }
  error = "\"" + PathBytes(packages) + "\" holds packages under \"" + wanted +
          "\" and every free variant of it; give another key with --key";
  return false;
}

bool PackageFolder::Install(std::span<const std::uint8_t> package, const std::string& wanted,
                            std::string& key, std::string& error) {
  return Place(wanted, key, error, [&](OutputFile& out, std::string& write_error) {
    return out.Write(reinterpret_cast<const char*>(package.data()), package.size(),
                     write_error);
  });
}

bool PackageFolder::Install(const PackageContents& contents, const std::string& wanted,
                            std::string& key, std::string& error) {
  return Place(wanted, key, error, [&](OutputFile& out, std::string& write_error) {
    return WritePackageInto(out, contents, write_error);
  });
}

void PackageFolder::Uninstall(const std::string& key) {
  for (auto it = installed_.begin(); it != installed_.end(); ++it) {
    // Compared exactly, so it needs the key that Install gave back, which may differ from the
    // wanted one.
    if (*it != key) continue;
    std::error_code ignored;
    fs::remove(directory() / key, ignored);
    installed_.erase(it);
    return;
  }
}

std::string DefaultKey(const fs::path& package_file) {
  // stem drops only the last extension: "a.b.qvapkg" gives "a.b", which Place then refuses for its
  // dot.
  return PathBytes(package_file.stem());
}

}  // namespace qvapkg::tool
