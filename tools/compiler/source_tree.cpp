/*
 * Loads an app's source folder for the compiler, splitting it into texts held in memory and static
 * files that stay on disk. ReadSourceFolder takes the files found by the shared folder walk and
 * lets IsSourceText decide which of them ReadSourceFile loads. ReadSourceTree starts from that
 * result and loads the static files as well. The first failure ends the work with a message and
 * may leave the output partly filled.
 */
#include "compiler/source_tree.h"

#include "compiler/script_bundler.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace qvapkg::compiler {
namespace fs = std::filesystem;

bool IsSourceText(std::string_view path) {
  // Scripts in every language the bundler takes, and the data they import.
  if (IsScriptInput(path)) return true;
  static constexpr std::array<std::string_view, 2> kTextExtensions = {".qvml", ".qvss"};
  for (std::string_view extension : kTextExtensions) {
    // The size check comes first because the subtraction would wrap for a shorter path, and
    // compare would then throw.
    if (path.size() >= extension.size() &&
        path.compare(path.size() - extension.size(), extension.size(), extension) == 0) {
      return true;
    }
  }
  return false;
}

bool ReadSourceFile(const fs::path& file, std::string& bytes, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "\"" + tool::PathBytes(file) + "\": cannot open it for reading: " +
            std::strerror(errno);
    return false;
  }
  std::string text;
  std::array<char, 64 * 1024> buffer;
  // The last, short block makes read fail, yet gcount still counts its bytes: a file of 70,000
  // bytes arrives as 65,536 and then 4,464.
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    error = "\"" + tool::PathBytes(file) + "\": cannot read it: " + std::strerror(errno);
    return false;
  }
  bytes = std::move(text);
  return true;
}

bool ReadSourceFolder(const fs::path& root, const std::vector<fs::path>& leave_out,
                      SourceFolder& folder, std::string& error) {
  folder = SourceFolder{};
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    error = tool::PathBytes(root) + " is not a folder";
    return false;
  }
  tool::WalkRules rules;
  rules.leave_out = leave_out;
  rules.skip_hidden = true;
  std::vector<tool::PackageSource> files;
  if (!tool::CollectPackageSources(root, rules, files, folder.notes, error)) return false;
  for (tool::PackageSource& file : files) {
    // Entry names begin with "/", the map keys do not: "/app.json" becomes "app.json".
    std::string relative = file.name.substr(1);
    if (!IsSourceText(relative)) {
      folder.statics.emplace(std::move(relative), std::move(file));
      continue;
    }
    std::string& bytes = folder.texts[relative];
    if (!ReadSourceFile(file.file, bytes, error)) return false;
  }
  return true;
}

bool ReadSourceTree(const fs::path& root, SourceTree& tree, std::string& error) {
  SourceFolder folder;
  if (!ReadSourceFolder(root, {}, folder, error)) return false;
  tree = std::move(folder.texts);
  for (const auto& [relative, file] : folder.statics) {
    if (!ReadSourceFile(file.file, tree[relative], error)) return false;
  }
  return true;
}

}  // namespace qvapkg::compiler
