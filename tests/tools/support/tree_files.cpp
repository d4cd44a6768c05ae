/*
 * Writes and reads back whole folder trees for the tests, and lists the links that make a source
 * folder unacceptable. Reading goes through ReadFileText, for a tree's files as well as for bytes.
 * The writers throw when a stream has failed, while reading raises no error of its own for a file
 * that cannot be opened.
 */
#include "tools/support/tree_files.h"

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
    // A file that could not be opened is caught here too: writing to such a stream only sets its
    // failed state.
    if (!out) throw std::runtime_error("cannot write " + file.string());
  }
}

Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    // is_regular_file follows a link to its target, so links have to be ruled out first. Empty
    // folders leave no trace in the tree.
    if (!entry.is_symlink() && entry.is_regular_file()) {
      // The key has forward slashes and no root, as in "a/b.txt", so the result compares directly
      // with a tree given to WriteTree.
      tree[fs::relative(entry.path(), root).generic_string()] =
          ReadFileText(entry.path());
    }
  }
  return tree;
}

std::string ReadFileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  // Both an empty file and one that cannot be opened give "".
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

const std::vector<HostileTree>& LinksOutOfTheFolder() {
  static const std::vector<HostileTree> cases = {
      {"file link outside",
       [](const fs::path& source, const fs::path& outside) {
         fs::create_symlink(outside / "secret.txt", source / "leak.txt");
       },
       "leak.txt\": the link leads outside the folder"},
      {"folder link outside",
       [](const fs::path& source, const fs::path& outside) {
         fs::create_directories(source / "sub");
         fs::create_directory_symlink(outside, source / "sub" / "up");
       },
       "up\": the link leads outside the folder"},
      {"climbing relative link",
       [](const fs::path& source, const fs::path&) {
         fs::create_directories(source / "sub");
         // The target is resolved from source/sub: ".." is source and "../.." its parent, so the
         // other folder must be named "outside" and stand next to source.
         fs::create_symlink("../../outside/secret.txt", source / "sub" / "up.txt");
       },
       "up.txt\": the link leads outside the folder"},
      {"link into a loop",
       [](const fs::path& source, const fs::path&) {
         fs::create_directories(source / "sub");
         // From source/sub, ".." is source itself, so following the link would give
         // sub/loop/sub/loop without end.
         fs::create_directory_symlink("..", source / "sub" / "loop");
       },
       "loop\": the link leads back into a folder that holds it"},
      {"dangling link",
       [](const fs::path& source, const fs::path&) {
         fs::create_symlink("missing.txt", source / "dangling.txt");
       },
       "dangling.txt\": the link leads nowhere"},
  };
  return cases;
}

}  // namespace qvapkg::testing
