// list on damaged packages: every entry the library's parser skips or
// replaces is reported, and the index reader agrees with that parser.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <regex>

#include "package/package_parser.h"
#include "package_io/package_index_reader.h"
#include "support/package_builder.h"
#include "tools/support/tool_process.h"
#include "tools/support/tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;

// One row of the table that two tests share. A row builds a package from `entries`, lets `damage`
// patch its bytes in place, and then either compares the tool's error text with `reported` or
// compares the index reader with the library's parser. An empty `reported` means the package is
// sound and `list` must exit with 0.
struct Damage {
  const char* label;
  std::vector<PackageEntry> entries;
  // A plain function pointer, so the lambdas in the table cannot capture; each finds the bytes to
  // patch through the offset helpers and the package it is given.
  void (*damage)(PackageBytes& package);
  std::vector<std::string> reported;  // parts of the report, in order
};

// The table is a function-local static, built on the first call and handed out by reference, so
// both tests run over the same rows. Each row works on a package freshly built from its entries,
// so damage in one row does not reach another. The name with a NUL byte needs the `s` suffix: as a
// plain literal it would end at the NUL and become "/a".
const std::vector<Damage>& Damages() {
  static const std::vector<Damage> cases = {
      {"sound package", {{"/a", "1"}, {"/b", "2"}}, [](PackageBytes&) {}, {}},
      {"range one byte past the end",
       {{"/a", "1"}, {"/b", "2"}, {"/c", "3"}},
       [](PackageBytes& p) {
         // Names of two bytes give index entries of 14 bytes, so this package has 18 + 42 + 3 = 63
         // bytes. Entry 1 then claims 2 bytes from offset 62 and ends at 64, the smallest possible
         // overrun. Its start is still inside the file, so a check of the offset alone would
         // accept it.
         PutBigEndian32(p, ContentLengthOffset(p, 1), 2);
         PutBigEndian32(p, ContentOffsetOffset(p, 1),
                        static_cast<std::uint32_t>(p.size() - 1));
       },
       {"entry 1 \"/b\": its range", "ends past the end of the file",
        "the library skips it"}},
      {"range wrapping past 2^32",
       {{"/a", "1"}},
       [](PackageBytes& p) {
         // The sum 0xFFFFFFF0 + 0x20 is 2^32 + 16. In 32-bit arithmetic it wraps to 16, which lies
         // inside this 33-byte package, so only a check in wider arithmetic, or one that subtracts
         // instead of adding, sees the overrun.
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
         // The length is far larger than the file, so the name cannot be read and the index has to
         // end here. Entry 0 comes before the damage and is left as it was.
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

using ListTest = WorkFolderTest;

// Runs `list` on each damaged package and looks for the expected report in its error output.
TEST_F(ListTest, ReportsEveryEntryTheLibrarySkipsOrReplaces) {
  for (const Damage& test : Damages()) {
    SCOPED_TRACE(test.label);
    PackageBytes package = BuildPackage(test.entries);
    test.damage(package);
    const fs::path file = work_ / "app.qvapkg";
    WriteFileBytes(file, package);

    const ToolResult list = RunTool({"list", file});
    // One problem is enough for status 1, even when other entries of the package can still be
    // listed. The sound row guards the other side: no problem, status 0.
    EXPECT_EQ(list.exit_status, test.reported.empty() ? 0 : 1) << list.err;
    std::size_t at = 0;
    for (const std::string& part : test.reported) {
      // Each search begins where the previous part was found, which is what enforces the order of
      // the parts. A missing part ends the whole test, because `npos` would be useless as the next
      // starting point.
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

// The expected numbers follow from the two entries. The names have 16 and 5 bytes and each entry
// adds 12 more, so the index takes 28 + 17 = 45 bytes; the contents take 2 + 1 = 3, and with the
// 18-byte header the file has 66.
TEST_F(ListTest, ShowsTheHeaderAndTheIndexAsATable) {
  const fs::path file = work_ / "app.qvapkg";
  WriteFileBytes(file, BuildPackage({{"/app-config.json", "{}"}, {"/x.js", "x"}}));
  const ToolResult list = RunTool({"list", file});
  ASSERT_EQ(list.exit_status, 0) << list.err;
  EXPECT_NE(list.out.find("sig 0xbe, edition 1, head_len 45, body_len 3, "
                          "sig2 0xed, file_cnt 2, 66 bytes"),
            std::string::npos)
      << list.out;
  // Contents start at 18 + 45 = 63, and the second follows the two bytes of the first at 65. The
  // pattern accepts one or more spaces between columns, so column widths may change without
  // breaking the test, while the order of rows and their values may not.
  const std::regex table(
      "\nname +offset +length\n"
      "/app-config\\.json +63 +2\n"
      "/x\\.js +65 +1\n");
  EXPECT_TRUE(std::regex_search(list.out, table)) << list.out;
}

// A path that does not exist has to end in an ordinary error that names the file, with status 1.
TEST_F(ListTest, NamesAMissingFile) {
  const ToolResult list = RunTool({"list", work_ / "missing.qvapkg"});
  EXPECT_EQ(list.exit_status, 1);
  EXPECT_NE(list.err.find("missing.qvapkg: no such file"), std::string::npos)
      << list.err;
}

// A header and index for one entry whose content is the last byte of a
// file of `size` bytes; the rest of the file is a hole that reads as zeros.
void WriteSparsePackage(const fs::path& file, std::uint64_t size) {
  // The entry is built with empty content, so the file written first holds just header and index,
  // 18 + 12 + 5 = 35 bytes. The patched range then points at a byte that exists once the file has
  // been grown.
  PackageBytes head = BuildPackage({{"/last", ""}});
  // For 3 GiB the offset is 3221225471 and fits the field. For 4.5 GiB it does not, and the cast
  // alone would wrap it to a small offset, so it is capped at the largest 32-bit value first.
  PutBigEndian32(head, ContentOffsetOffset(head, 0),
                 static_cast<std::uint32_t>(std::min<std::uint64_t>(size - 1, 0xFFFFFFFFu)));
  PutBigEndian32(head, ContentLengthOffset(head, 0), 1);
  WriteFileBytes(file, head);
  // Growing the file has to come last, since it extends what was written above; no gigabytes of
  // content pass through the test.
  fs::resize_file(file, size);
}

// The two sizes lie on either side of 4 GiB, the point from which 32-bit offsets no longer cover a
// file. The smaller one must be listed although its content is far too large to load under a tight
// memory limit.
TEST_F(ListTest, ReadsTheIndexOfAHugeFileAndNothingElse) {
  const struct {
    const char* what;
    std::uint64_t size;
    int exit_status;
    const char* shown;  // in the output, or the errors when exit_status is 1
  } cases[] = {
      {"3 GiB: listed", 3ull << 30, 0, "/last"},
      {"4.5 GiB: too large", (9ull << 30) / 2, 1,
       "bytes; the library reads no package of 4 GiB or more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = work_ / "huge.qvapkg";
    WriteSparsePackage(file, c.size);
    const ToolResult list = RunToolInLittleMemory({"list", file});
    // Removed before the checks, so the huge file is gone whether or not they pass, and the next
    // case starts without it.
    fs::remove(file);
    EXPECT_EQ(list.exit_status, c.exit_status) << list.err;
    // A refusal is written to the error stream and a listing to standard output, so the expected
    // status also decides which text to search.
    const std::string& where = c.exit_status == 0 ? list.out : list.err;
    EXPECT_NE(where.find(c.shown), std::string::npos) << list.out << list.err;
  }
}

// Opening a FIFO for reading normally blocks until a writer appears, and none does here. The tool
// therefore has to look at the file type before an ordinary open, or this test would hang instead
// of failing.
TEST_F(ListTest, RefusesWhatIsNoRegularFile) {
  const fs::path fifo = work_ / "fifo.qvapkg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const ToolResult list = RunTool({"list", fifo});
  EXPECT_EQ(list.exit_status, 1);
  EXPECT_NE(list.err.find("fifo.qvapkg: not a regular file"), std::string::npos)
      << list.err;
}

// Names come from the package and are printed to a terminal, so control characters must appear as
// visible escapes. The cases cover ASCII controls, DEL, and the controls U+0080 to U+009F in their
// two-byte UTF-8 form. U+00A0 lies just past that range and is printed unchanged, as is an
// accented letter. Quote and backslash are escaped too, so a name that contains a literal "\x1b"
// cannot be mistaken for an escaped byte.
TEST_F(ListTest, EscapesControlCharactersInNames) {
  const struct {
    // A `std::string` here, while `shown` is a plain pointer. Some literals are split in two
    // because a hex escape takes in every hex digit that follows: "\x9b31m" would be read as one
    // oversized escape.
    std::string name;
    const char* shown;
  } cases[] = {
      {"/a\x1b[2Jb", "/a\\x1b[2Jb"},
      {"/tab\there", "/tab\\x09here"},
      {"/del\x7f", "/del\\x7f"},
      {"/csi\xc2\x9b" "31m", "/csi\\xc2\\x9b" "31m"},
      {"/nel\xc2\x85", "/nel\\xc2\\x85"},
      {"/caf\xc3\xa9 \xc2\xa0", "/caf\xc3\xa9 \xc2\xa0"},  // not controls
      {"/quote\"back\\", "/quote\\x22back\\x5c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const fs::path file = work_ / "names.qvapkg";
    WriteFileBytes(file, BuildPackage({{c.name, "x"}}));
    const ToolResult list = RunTool({"list", file});
    EXPECT_EQ(list.exit_status, 0) << list.err;
    // The newline before and the space after tie the match to a whole name at the start of a table
    // row, so extra bytes on either side of it would fail.
    EXPECT_NE(list.out.find(std::string("\n") + c.shown + " "), std::string::npos)
        << list.out;
  }
}

// One package combines a replaced entry, two stored ones and a skipped one, so that the order,
// numbering and fates of the entries can be checked together with the problems.
TEST_F(ListTest, JsonHoldsEveryEntryAndEveryProblem) {
  PackageBytes package = BuildPackage(
      {{"/dup", "first"}, {"/esc\x1b\xc2\x85", "e"}, {"/dup", "second"}, {"/far", "f"}});
  // The package has 18 + 67 + 13 = 98 bytes, so a length of 1000 puts the range of entry 3 outside
  // it wherever it starts.
  PutBigEndian32(package, ContentLengthOffset(package, 3), 1000);
  const fs::path file = work_ / "app.qvapkg";
  WriteFileBytes(file, package);
  const ToolResult list = RunTool({"list", file, "--json"});
  EXPECT_EQ(list.exit_status, 1) << list.err;

  Json::Value root;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(list.out, root)) << list.out;
  EXPECT_EQ(root["file"], file.string());
  EXPECT_EQ(root["bytes"].asUInt64(), package.size());
  EXPECT_EQ(root["header"]["sig"], 0xBE);
  EXPECT_EQ(root["header"]["file_cnt"], 4);
  // Sizes are those the index states, so the skipped entry shows 1000 and not the single byte it
  // was built with. The earlier "/dup" is the one replaced; the later one is stored.
  const struct {
    const char* name;
    const char* fate;
    std::size_t size;
  } entries[] = {{"/dup", "replaced", 5},
                 {"/esc\x1b\xc2\x85", "stored", 1},
                 {"/dup", "stored", 6},
                 {"/far", "skipped", 1000}};
  ASSERT_EQ(root["entries"].size(), std::size(entries));
  for (Json::ArrayIndex i = 0; i < root["entries"].size(); ++i) {
    const Json::Value& entry = root["entries"][i];
    EXPECT_EQ(entry["number"].asUInt(), i);
    // The parsed name must equal the original bytes, control characters included, so the escapes
    // in the JSON lose nothing.
    EXPECT_EQ(entry["name"], entries[i].name);
    EXPECT_EQ(entry["fate"], entries[i].fate);
    EXPECT_EQ(entry["size"].asUInt64(), entries[i].size);
    const std::uint64_t offset = entry["offset"].asUInt64();
    // Leaves out just the entry with the stated size of 1000, whose range is meant not to fit.
    if (entries[i].size < package.size()) {
      ASSERT_LE(offset + entries[i].size, package.size());
    }
  }
  // Entry 1 holds one byte, so entry 2 has to start exactly one further on: 90 and 91 in this
  // package.
  EXPECT_EQ(root["entries"][1]["offset"].asUInt64() + 1,
            root["entries"][2]["offset"].asUInt64());
  // The duplicate is reported on entry 2, which does the replacing, although the fate "replaced"
  // belongs to entry 0. Problems come in index order.
  ASSERT_EQ(root["problems"].size(), 2u);
  EXPECT_EQ(root["problems"][0]["kind"], "duplicate-name");
  EXPECT_EQ(root["problems"][0]["entry"], 2);
  EXPECT_EQ(root["problems"][1]["kind"], "range-outside-file");
  EXPECT_EQ(root["problems"][1]["entry"], 3);
  EXPECT_NE(root["problems"][1]["message"].asString().find("the library skips it"),
            std::string::npos);
  // The JSON is plain ASCII: the escape byte cannot reach a terminal.
  for (const char c : list.out) {
    // Where `char` is signed, bytes from 0x80 up are negative and fail the lower bound; where it
    // is unsigned, they fail the upper one. `int{c}` prints a failing byte as a number instead of
    // sending it to the terminal.
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int{c};
  }
}

// Even when nothing can be read, the output stays valid JSON with the same top-level members. The
// five bytes are zero, so the markers would be wrong as well, but the length is the one problem
// reported.
TEST_F(ListTest, JsonOfAFileThatIsNoPackage) {
  const fs::path file = work_ / "short.qvapkg";
  WriteFileBytes(file, PackageBytes(5, 0));
  const ToolResult list = RunTool({"list", file, "--json"});
  EXPECT_EQ(list.exit_status, 1);
  Json::Value root;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(list.out, root)) << list.out;
  EXPECT_TRUE(root["header"].isNull());
  EXPECT_TRUE(root["entries"].empty());
  ASSERT_EQ(root["problems"].size(), 1u);
  EXPECT_EQ(root["problems"][0]["kind"], "too-short");
  // Asked with `isMember`, because indexing a non-const value would add the missing member as null
  // and hide the difference between absent and null.
  EXPECT_FALSE(root["problems"][0].isMember("entry"));
}

// What the reader calls stored is exactly what the library's parser keeps.
TEST(PackageIndexReaderTest, AgreesWithTheLibraryParser) {
  for (const Damage& test : Damages()) {
    SCOPED_TRACE(test.label);
    PackageBytes package = BuildPackage(test.entries);
    test.damage(package);
    FileStore parsed;
    // The parser takes a 32-bit size; the packages of the table are far below that limit, so the
    // cast loses nothing.
    ParsePackage(package.data(), static_cast<std::uint32_t>(package.size()), parsed);

    const tool::PackageIndex index =
        tool::ReadPackageIndex(package.data(), package.size());
    FileStore stored;
    for (const IndexEntry& entry : index.entries) {
      // Skipped entries must not be sliced below, since their ranges may lie outside the buffer,
      // and replaced ones would put an old content beside the new.
      if (entry.fate != EntryFate::kStored) continue;
      // The map would silently overwrite a second entry of the same name, so a reader that marks
      // both duplicates as stored has to be caught here.
      EXPECT_EQ(stored.count(entry.name), 0u) << "stored twice: " << entry.name;
      stored[entry.name] = Bytes(package.begin() + entry.offset,
                                 package.begin() + entry.offset + entry.length);
    }
    EXPECT_EQ(stored, parsed);
  }
}

}  // namespace
}  // namespace qvapkg::testing
