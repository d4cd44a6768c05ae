// list on damaged packages: every entry the library's parser skips or
// replaces is reported, and the index reader agrees with that parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "package/package_parser.h"
#include "package_index_reader.h"
#include "support/package_builder.h"
#include "tool_process.h"
#include "tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;

// A package built from entries and then damaged in its bytes. An empty reported list means that
// list must succeed.
struct Damage {
  const char* label;
  std::vector<PackageEntry> entries;
  void (*damage)(PackageBytes& package);
  std::vector<std::string> reported;  // parts of the report, in order
};

// Shared by the test of the list command and the test of the index reader, so a case added here is
// checked by both.
const std::vector<Damage>& Damages() {
  static const std::vector<Damage> cases = {
      {"sound package", {{"/a", "1"}, {"/b", "2"}}, [](PackageBytes&) {}, {}},
      {"range one byte past the end",
       {{"/a", "1"}, {"/b", "2"}, {"/c", "3"}},
       [](PackageBytes& p) {
         // The range starts at the last byte and is two long. In this package of 63 bytes it is
         // 62+2, which ends at 64.
         PutBigEndian32(p, ContentLengthOffset(p, 1), 2);
         PutBigEndian32(p, ContentOffsetOffset(p, 1),
                        static_cast<std::uint32_t>(p.size() - 1));
       },
       {"entry 1 \"/b\": its range", "ends past the end of the file",
        "the library skips it"}},
      {"range wrapping past 2^32",
       {{"/a", "1"}},
       [](PackageBytes& p) {
         // In 32 bits the sum wraps round to 16, which lies inside the file. Only a wider sum, or
         // a comparison without one, notices that the range runs past the end.
         PutBigEndian32(p, ContentOffsetOffset(p, 0), 0xFFFFFFF0u);
         PutBigEndian32(p, ContentLengthOffset(p, 0), 0x20u);
       },
       {"entry 0 \"/a\": its range 4294967280+32 ends past the end"}},
      {"duplicate name",
       {{"/dup", "first"}, {"/other", "x"}, {"/dup", "second"}},
       [](PackageBytes&) {},
       {"entry 2 \"/dup\" replaces entry 0 of the same name"}},
      {"name with a NUL byte",
       {{"/a\0b"s, "1"}},
       [](PackageBytes&) {},
       {"entry 0 \"/a\\x00b\": the name holds a NUL byte"}},
      {"file count beyond the index",
       {{"/a", "1"}},
       [](PackageBytes& p) { PutBigEndian32(p, kFileCountOffset, 3); },
       {"the index ends inside entry 1", "promises 3 entries, the library reads 1"}},
      {"truncated inside a name",
       {{"/a", "1"}, {"/long-name", "2"}},
       [](PackageBytes& p) {
         // The largest signed 32-bit value, far beyond the bytes that are left for the name.
         PutBigEndian32(p, NameLengthOffset(p, 1), 0x7FFFFFFF);
       },
       {"the index ends inside entry 1 (its name lies past the end"}},
      {"wrong first marker",
       {{"/a", "1"}},
       [](PackageBytes& p) { p[0] = 0xBF; },
       {"not a package: the markers are 0xbf and 0xed"}},
      {"wrong second marker",
       {{"/a", "1"}},
       [](PackageBytes& p) { p[kSecondMarkerOffset] = 0x00; },
       {"not a package: the markers are 0xbe and 0x00"}},
      {"shorter than a header",
       {},
       [](PackageBytes& p) { p.resize(17); },
       {"the file holds 17 bytes, fewer than the 18 of a package header"}},
  };
  return cases;
}

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override { work_ = MakeTemporaryFolder("qvapkg-list"); }
  void TearDown() override { fs::remove_all(work_); }
  fs::path work_;
};

TEST_F(ListTest, ReportsEveryEntryTheLibrarySkipsOrReplaces) {
  for (const Damage& test : Damages()) {
    SCOPED_TRACE(test.label);
    PackageBytes package = BuildPackage(test.entries);
    test.damage(package);
    const fs::path file = work_ / "app.qvapkg";
    WriteFileBytes(file, package);

    const ToolResult list = RunTool({"list", file});
    // Any reported damage makes the exit status 1, even when other entries can still be read.
    EXPECT_EQ(list.exit_status, test.reported.empty() ? 0 : 1) << list.err;
    std::size_t at = 0;
    for (const std::string& part : test.reported) {
      // Each search starts where the previous part was found, so the parts must come in this
      // order. A missing part ends the whole test, not just its case.
      at = list.err.find(part, at);
      ASSERT_NE(at, std::string::npos) << "missing \"" << part << "\" in:\n"
                                       << list.err;
    }
    if (!test.reported.empty()) {
      EXPECT_NE(list.err.find(file.string() + ": "), std::string::npos)
          << "the report names the file";
    }
  }
}

TEST_F(ListTest, ShowsTheHeaderAndTheIndexAsATable) {
  const fs::path file = work_ / "app.qvapkg";
  WriteFileBytes(file, BuildPackage({{"/app-config.json", "{}"}, {"/x.js", "x"}}));
  const ToolResult list = RunTool({"list", file});
  ASSERT_EQ(list.exit_status, 0) << list.err;
  // The index takes 12 + 16 bytes for the first entry and 12 + 5 for the second, hence head_len
  // 45. The contents start at 18 + 45 = 63, and 3 bytes of them make 66.
  EXPECT_NE(list.out.find("sig 0xbe, edition 1, head_len 45, body_len 3, "
                          "sig2 0xed, file_cnt 2, 66 bytes"),
            std::string::npos)
      << list.out;
  // The leading newline ties the heading to the start of a line, and the runs of spaces leave the
  // column widths open.
  const std::regex table(
      "\nname +offset +length\n"
      "/app-config\\.json +63 +2\n"
      "/x\\.js +65 +1\n");
  EXPECT_TRUE(std::regex_search(list.out, table)) << list.out;
}

TEST_F(ListTest, NamesAMissingFile) {
  const ToolResult list = RunTool({"list", work_ / "missing.qvapkg"});
  EXPECT_EQ(list.exit_status, 1);
  EXPECT_NE(list.err.find("missing.qvapkg: no such file"), std::string::npos)
      << list.err;
}

// What the reader calls stored is exactly what the library's parser keeps.
TEST(PackageIndexReaderTest, AgreesWithTheLibraryParser) {
  for (const Damage& test : Damages()) {
    SCOPED_TRACE(test.label);
    PackageBytes package = BuildPackage(test.entries);
    test.damage(package);
    FileStore parsed;
    ParsePackage(package.data(), static_cast<std::uint32_t>(package.size()), parsed);

    const tool::PackageIndex index =
        tool::ReadPackageIndex(package.data(), package.size());
    // Rebuilt from the reader's view of the index alone, then compared with the parser's store by
    // name and content.
    FileStore stored;
    for (const tool::IndexEntry& entry : index.entries) {
      // Must come before the slice below: the range of an entry that is not stored may lie outside
      // the package.
      if (entry.fate != tool::EntryFate::kStored) continue;
      // With a duplicate name only the entry that replaces the other may count as stored. Without
      // this check the assignment below would hide an earlier one that was also marked so.
      EXPECT_EQ(stored.count(entry.name), 0u) << "stored twice: " << entry.name;
      stored[entry.name] = Bytes(package.begin() + entry.offset,
                                 package.begin() + entry.offset + entry.length);
    }
    EXPECT_EQ(stored, parsed);
  }
}

}  // namespace
}  // namespace qvapkg::testing
