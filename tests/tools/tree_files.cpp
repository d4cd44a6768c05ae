/*
 * Turns a map of relative paths and contents into files below a root and back again, with helpers
 * for single files as text or bytes. Everything is opened in binary mode, so contents keep their
 * exact bytes in both directions.
 */
#include "tree_files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qvapkg::testing {
namespace fs = std::filesystem;

void WriteTree(const fs::path& root, const Tree& tree) {
  for (const auto& [relative, content] : tree) {
    const fs::path file = root / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + file.string());
  }
}

Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    // Without the link test, a link to a regular file would count as one, because is_regular_file
    // looks at the target.
    if (!entry.is_symlink() && entry.is_regular_file()) {
      tree[fs::relative(entry.path(), root).generic_string()] =
          ReadFileText(entry.path());
    }
  }
  return tree;
}

std::string ReadFileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  // The buffer is copied whole, line feeds and zero bytes included; a missing file yields an empty
  // string.
  text << in.rdbuf();
  return text.str();
}

std::vector<std::uint8_t> ReadFileBytes(const fs::path& file) {
  const std::string text = ReadFileText(file);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void WriteFileBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace qvapkg::testing
