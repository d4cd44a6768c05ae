// The package writer on entries held in memory, and what both of its ways of
// writing (entries and a folder) leave on disk when they fail.
#include "package_io/package_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "content/file_store.h"
#include "package/package_parser.h"
#include "tools/support/tool_process.h"
#include "tools/support/tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;

// Needs four bytes from at onwards. Each byte is widened before the shift, because a byte of 0x80
// or more shifted by 24 would not fit a signed int.
std::uint32_t ReadBigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

TEST(PackageWriterTest, HeaderCountsTheIndexAndTheContents) {
  const tool::PackageEntries entries = {{"/a.js", "abc"}, {"/b", ""}};
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(tool::SerializePackage(entries, bytes, error)) << error;
  // An entry takes 12 bytes for its three numbers plus its name: 17 for "/a.js" and 14 for "/b",
  // 31 in all. With the 18 header bytes and 3 of content, the package is 52 bytes long.
  const std::uint32_t index = (12 + 5) + (12 + 2);
  ASSERT_EQ(bytes.size(), 18 + index + 3);
  EXPECT_EQ(bytes[0], 0xBE);
  EXPECT_EQ(ReadBigEndian32(bytes, 1), kPackageEdition);
  EXPECT_EQ(ReadBigEndian32(bytes, 5), index);
  EXPECT_EQ(ReadBigEndian32(bytes, 9), 3u);
  EXPECT_EQ(bytes[13], 0xED);
  EXPECT_EQ(ReadBigEndian32(bytes, 14), 2u);
  EXPECT_EQ(ReadBigEndian32(bytes, 18), 5u);                  // name length
  // Offsets count from the start of the file, so the first content lies at 18 + 31 = 49. The field
  // itself follows the name length and the five bytes of the name, at 27.
  EXPECT_EQ(ReadBigEndian32(bytes, 18 + 4 + 5), 18 + index);  // content offset
  EXPECT_EQ(ReadBigEndian32(bytes, 18 + 8 + 5), 3u);          // content length
}

// Sends the entries through the writer and the library's own parser. The picture has a NUL inside,
// so its length of 6 is given, and the empty file must come back as an entry too.
TEST(PackageWriterTest, TheLibrarysParserReadsBackEveryEntry) {
  const tool::PackageEntries entries = {
      {"/app-config.json", "{\"pages\":[]}"},
      {"/images/x.png", std::string("\x89PNG\0\x01", 6)},
      {"/empty", ""}};
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(tool::SerializePackage(entries, bytes, error)) << error;
  const fs::path work = MakeTemporaryFolder("qvapkg-writer");
  ASSERT_TRUE(tool::WritePackageFile(work / "app.qvapkg", entries, error)) << error;
  EXPECT_EQ(ReadFileBytes(work / "app.qvapkg"), bytes) << "file and memory agree";
  fs::remove_all(work);

  FileStore store;
  ParsePackage(bytes.data(), static_cast<std::uint32_t>(bytes.size()), store);
  ASSERT_EQ(store.size(), entries.size());
  for (const auto& [name, content] : entries) {
    ASSERT_TRUE(store.count(name)) << name;
    EXPECT_EQ(std::string(store[name].begin(), store[name].end()), content) << name;
  }
}

// Both writers: from entries and from a folder of the same files.
struct WriterCase {
  const char* label;
  // Returns false on failure and then says why in error.
  std::function<bool(const fs::path& output, std::string& error)> write;
};

// The folder is captured by copy: the caller passes a temporary path, which may be gone by the
// time the writers run.
std::vector<WriterCase> WriterCases(const fs::path& source_folder) {
  return {
      {"entries",
       [](const fs::path& output, std::string& error) {
         return tool::WritePackageFile(output, {{"/a", "1"}}, error);
       }},
      {"folder",
       [source_folder](const fs::path& output, std::string& error) {
         std::vector<std::string> skipped;
         return tool::WritePackage(source_folder, output, skipped, error);
       }},
  };
}

// Takes each writer through a success, a missing output folder and a folder in the output's place.
// Both write to the same path, so the second also replaces the package of the first.
TEST(PackageWriterTest, AFailedWriteLeavesNoFileBehind) {
  const fs::path work = MakeTemporaryFolder("qvapkg-writer");
  WriteTree(work / "source", {{"a", "1"}});
  for (const WriterCase& writer : WriterCases(work / "source")) {
    SCOPED_TRACE(writer.label);
    std::string error;

    ASSERT_TRUE(writer.write(work / "app.qvapkg", error)) << error;
    // Both sources come to one entry "/a" holding "1": 18 header bytes, 12 + 2 of index and 1 of
    // content, 33 in all.
    EXPECT_EQ(ReadFileBytes(work / "app.qvapkg").size(), 18u + 12 + 2 + 1);
    EXPECT_FALSE(fs::exists(work / "app.qvapkg.partial"));

    // The writer does not create the folder its output should go in.
    EXPECT_FALSE(writer.write(work / "missing" / "app.qvapkg", error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

    // A folder in the output's place is refused before anything is
    // written, and stays as it was.
    WriteTree(work / "taken", {{"keep", "kept"}});
    EXPECT_FALSE(writer.write(work / "taken", error));
    EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
    EXPECT_EQ(ReadTree(work / "taken"), (Tree{{"keep", "kept"}}));
    // Removed so that the next writer meets a fresh folder with only "keep" in it.
    fs::remove_all(work / "taken");

    // No temporary file is left beside the outputs.
    for (const fs::directory_entry& entry : fs::directory_iterator(work)) {
      EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos)
          << entry.path();
    }
  }
  fs::remove_all(work);
}

}  // namespace
}  // namespace qvapkg::testing
