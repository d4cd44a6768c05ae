// Folder trees as maps from relative path ("a/b.txt") to content, for
// writing fixtures and comparing results.
#ifndef QVAPKG_TESTS_TOOLS_TREE_FILES_H_
#define QVAPKG_TESTS_TOOLS_TREE_FILES_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qvapkg::testing {

using Tree = std::map<std::string, std::string>;

void WriteTree(const std::filesystem::path& root, const Tree& tree);

// Every regular file below root (links not followed).
Tree ReadTree(const std::filesystem::path& root);

std::string ReadFileText(const std::filesystem::path& file);
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file,
                    const std::vector<std::uint8_t>& bytes);

// One way to make a source folder hostile: make changes source, beside
// which outside holds secret.txt; message is part of the error it must give.
struct HostileTree {
  const char* label;
  void (*make)(const std::filesystem::path& source, const std::filesystem::path& outside);
  const char* message;
};

// Links that lead out of a source folder, into a loop or nowhere, which
// every command that reads a source folder refuses alike.
const std::vector<HostileTree>& LinksOutOfTheFolder();

}  // namespace qvapkg::testing

#endif  // QVAPKG_TESTS_TOOLS_TREE_FILES_H_
