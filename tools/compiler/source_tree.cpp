#include "compiler/source_tree.h"

#include <fstream>
#include <iterator>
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
    if (!in) {
      error = "cannot open " + it->path().string();
      return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)),
                      std::istreambuf_iterator<char>());
    if (in.bad()) {
      error = "cannot read " + it->path().string();
      return false;
    }
    tree[fs::relative(it->path(), root).generic_string()] = std::move(bytes);
  }
  return true;
}

}  // namespace qvapkg::compiler
