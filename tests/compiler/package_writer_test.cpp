/*
 * Checks the package format from three sides: byte positions worked out by hand, a round trip
 * through the library's own parser, and the file as written to disk. The first test pins the
 * layout down, so a change made to writer and parser alike would still be noticed there. The other
 * two check that content survives unaltered and that a finished write leaves no temporary file
 * behind.
 */
#include "compiler/package_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/file_store.h"
#include "package/package_parser.h"

namespace qvapkg::compiler {
namespace {

// A name no other run on this machine uses at the same time.
std::string UniqueSuffix() {
  return std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
         std::to_string(std::random_device{}());
}

std::string ReadAll(std::ifstream& in) {
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts the most significant byte first, so 00 00 01 02 gives 258. The bytes are widened before the
// shift, since shifting a promoted int by 24 could reach its sign bit. The caller must make sure
// that four bytes follow.
std::uint32_t ReadBigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

TEST(PackageWriterTest, HeaderCountsTheIndexAndTheContents) {
  const PackageEntries entries = {{"/a.js", "abc"}, {"/b", ""}};
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(SerializePackage(entries, bytes, error)) << error;
  // An index entry takes 12 bytes for its three numbers plus the name, here 17 and 14, so 31 in
  // all. With the 18 header bytes and 3 bytes of content the package has 52. The file count at
  // byte 14 belongs to the header and not to the index length.
  const std::uint32_t index = (12 + 5) + (12 + 2);
  ASSERT_EQ(bytes.size(), 18 + index + 3);
  EXPECT_EQ(bytes[0], 0xBE);
  EXPECT_EQ(ReadBigEndian32(bytes, 1), kPackageEdition);
  EXPECT_EQ(ReadBigEndian32(bytes, 5), index);
  EXPECT_EQ(ReadBigEndian32(bytes, 9), 3u);
  EXPECT_EQ(bytes[13], 0xED);
  EXPECT_EQ(ReadBigEndian32(bytes, 14), 2u);
  EXPECT_EQ(ReadBigEndian32(bytes, 18), 5u);                  // name length
  // Offsets count from the start of the package, not from the end of the index, so the first
  // content lies at 49.
  EXPECT_EQ(ReadBigEndian32(bytes, 18 + 4 + 5), 18 + index);  // content offset
  EXPECT_EQ(ReadBigEndian32(bytes, 18 + 8 + 5), 3u);          // content length
}

TEST(PackageWriterTest, TheLibrarysParserReadsBackEveryEntry) {
  // The image content has a zero byte in the middle and is built with an explicit length, as it
  // would otherwise end after four bytes. The empty entry must survive too.
  PackageEntries entries = {{"/app-config.json", "{\"pages\":[]}"},
                            {"/images/x.png", std::string("\x89PNG\0\x01", 6)},
                            {"/empty", ""}};
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(SerializePackage(entries, bytes, error)) << error;
  FileStore store;
  ParsePackage(bytes.data(), static_cast<std::uint32_t>(bytes.size()), store);
  // Equal sizes rule out extra entries, which the loop over the expected names would not notice.
  ASSERT_EQ(store.size(), entries.size());
  for (const auto& [name, content] : entries) {
    ASSERT_TRUE(store.count(name)) << name;
    EXPECT_EQ(std::string(store[name].begin(), store[name].end()), content) << name;
  }
}

TEST(PackageWriterTest, WritesTheFileWholeAndLeavesNoPartialFile) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("qvapkg-writer-" + UniqueSuffix());
  std::filesystem::create_directories(dir);
  const auto path = dir / "app.qvapkg";
  std::string error;
  ASSERT_TRUE(WritePackageFile(path, {{"/a", "1"}}, error)) << error;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes = ReadAll(in);
  EXPECT_EQ(bytes.size(), 18u + 12 + 2 + 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "app.qvapkg.partial"));
  // The writer does not create a missing parent folder but fails with a message.
  EXPECT_FALSE(WritePackageFile(dir / "missing" / "x.qvapkg", {{"/a", "1"}}, error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qvapkg::compiler
