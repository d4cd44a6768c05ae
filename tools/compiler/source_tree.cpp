#include "compiler/source_tree.h"

#include <fstream>
#include <system_error>

namespace qvapkg::compiler {

bool ReadSourceTree(const std::filesystem::path& root, SourceTree& tree,
                    std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    error = root.string() + " is not a folder";
    return false;
  }
  tree.clear();
  fs::recursive_directory_iterator it(root, ec);
  if (ec) {
    error = "cannot read " + root.string() + ": " + ec.message();
    return false;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) {
      error = "cannot read " + root.string() + ": " + ec.message();
      return false;
    }
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::uintmax_t size = it->file_size(ec);
    if (!in || ec) {
      error = "cannot open " + it->path().string();
      return false;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
      error = "cannot read " + it->path().string();
      return false;
    }
    tree[fs::relative(it->path(), root).generic_string()] = std::move(bytes);
  }
  return true;
}

}  // namespace qvapkg::compiler
