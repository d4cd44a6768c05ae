// pack, list and extract as a user runs them: round trips, the library's
// view of what pack writes, links, and the limits of the format.
#include <gtest/gtest.h>

#include <filesystem>

#include "package/package_parser.h"
#include "package_io/package_index_reader.h"
#include "package_io/package_writer.h"
#include "support/package_builder.h"
#include "tools/support/tool_process.h"
#include "tools/support/tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;

using PackTest = WorkFolderTest;

// Includes NUL, line endings and bytes that are not valid UTF-8, so text handling or a string cut
// at NUL anywhere on the way would show. The counter is an `int` because an 8-bit one would never
// reach 256.
std::string AllByteValues() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

struct TreeCase {
  // Also used as a folder name and a file name, so labels have to differ from each other and be
  // valid in a path.
  const char* label;
  Tree tree;
};

// Trees used by both the round-trip test and the parser test. They reach from no files at all to a
// file of 70000 bytes, more than a 16-bit length can hold.
const std::vector<TreeCase>& TreeCases() {
  static const std::vector<TreeCase> cases = {
      {"empty folder", {}},
      {"one empty file", {{"empty", ""}}},
      {"nested folders and binary content",
       {{"a/b/c/deep.bin", AllByteValues()},
        {"a/top.txt", "top\n"},
        {"z.txt", std::string(70000, 'z')}}},
      // Byte order, not locale order: "-" (0x2d) sorts before "/" (0x2f),
      // upper case before lower case, and UTF-8 after ASCII.
      {"names in byte order",
       {{"a-b", "1"}, {"a/b", "2"}, {"B", "3"}, {"a b.txt", "4"},
        {"\xc3\xa9t\xc3\xa9.txt", "5"}, {"z", "6"}}},
  };
  return cases;
}

// Takes each tree through all three commands and compares the result with the start. Source,
// package and output folder lie side by side under the label, so the package is not part of its
// own input.
TEST_F(PackTest, PackListExtractGiveByteIdenticalTrees) {
  for (const TreeCase& test : TreeCases()) {
    SCOPED_TRACE(test.label);
    const fs::path source = work_ / test.label / "source";
    const fs::path package = work_ / test.label / "app.qvapkg";
    const fs::path extracted = work_ / test.label / "extracted";
    // Needed for the empty tree, which gives `WriteTree` no file to write, while `pack` still
    // needs a folder that exists.
    fs::create_directories(source);
    WriteTree(source, test.tree);

    const ToolResult pack = RunTool({"pack", source, "-o", package});
    ASSERT_EQ(pack.exit_status, 0) << pack.err;
    const ToolResult list = RunTool({"list", package});
    EXPECT_EQ(list.exit_status, 0) << list.err;
    // An index problem would be reported here, so silence means that `list` finds nothing wrong
    // with what `pack` wrote.
    EXPECT_EQ(list.err, "");
    // Stored names are the relative paths with a leading slash. None of these trees has a
    // character that `list` escapes, so names with spaces or accents can be searched for as they
    // are.
    for (const auto& [relative, content] : test.tree) {
      EXPECT_NE(list.out.find("/" + relative), std::string::npos) << relative;
    }
    const ToolResult extract = RunTool({"extract", package, extracted});
    ASSERT_EQ(extract.exit_status, 0) << extract.err;
    EXPECT_EQ(ReadTree(extracted), test.tree);
  }
}

// The same round trip on a real app folder. The source is read again for the comparison, so the
// test needs no change when files are added to the example.
TEST_F(PackTest, ExampleAppRoundTrips) {
  const fs::path package = work_ / "hello.qvapkg";
  ASSERT_EQ(RunTool({"pack", QVAPKG_EXAMPLE_DIR, "-o", package}).exit_status, 0);
  ASSERT_EQ(RunTool({"extract", package, work_ / "out"}).exit_status, 0);
  EXPECT_EQ(ReadTree(work_ / "out"), ReadTree(QVAPKG_EXAMPLE_DIR));
}

// The library's own parser reads what pack writes: the same entries, with
// the header fields pack documents.
TEST_F(PackTest, LibraryParserLoadsWhatPackWrites) {
  for (const TreeCase& test : TreeCases()) {
    SCOPED_TRACE(test.label);
    const fs::path source = work_ / test.label;
    fs::create_directories(source);
    WriteTree(source, test.tree);
    const fs::path package = work_ / (std::string(test.label) + ".qvapkg");
    ASSERT_EQ(RunTool({"pack", source, "-o", package}).exit_status, 0);
    const std::vector<std::uint8_t> bytes = ReadFileBytes(package);

    FileStore store;
    ParsePackage(bytes.data(), static_cast<std::uint32_t>(bytes.size()), store);
    FileStore expected;
    std::size_t index_size = 0;
    std::size_t body_size = 0;
    for (const auto& [relative, content] : test.tree) {
      expected["/" + relative] = Bytes(content.begin(), content.end());
      // Each index entry takes 12 bytes of fixed fields plus its name, and the extra 1 is the
      // leading slash. For the tree with one empty file that is 12 + 5 + 1 = 18, which makes a
      // package of 36 bytes with no body.
      index_size += 12 + relative.size() + 1;
      body_size += content.size();
    }
    // Equal maps mean that no entry is missing, added or changed. The layout itself is checked
    // below, through the index reader.
    EXPECT_EQ(store, expected);

    const tool::PackageIndex index = tool::ReadPackageIndex(bytes.data(), bytes.size());
    EXPECT_TRUE(index.problems.empty());
    EXPECT_EQ(index.header.edition, 1u);
    EXPECT_EQ(index.header.head_len, index_size);
    EXPECT_EQ(index.header.body_len, body_size);
    EXPECT_EQ(index.header.file_cnt, test.tree.size());
    // An exact total leaves no room for padding between the parts or for bytes after the last
    // content.
    EXPECT_EQ(bytes.size(), kPackageHeaderSize + index_size + body_size);
    // Contents lie end to end after the index, in index order, which is the
    // byte order of names.
    std::uint64_t next = kPackageHeaderSize + index_size;
    // Starts empty, which sorts before any name. The comparison treats bytes as unsigned, so
    // accented names come after ASCII: the last tree must give "/B", "/a b.txt", "/a-b", "/a/b",
    // "/z" and then "/été.txt". Being strict, it also rules out a repeated name.
    std::string previous;
    for (const IndexEntry& entry : index.entries) {
      // An empty file adds nothing to `next`, so the entry after it has the same offset.
      EXPECT_EQ(entry.offset, next) << entry.name;
      next += entry.length;
      EXPECT_LT(previous, entry.name);
      previous = entry.name;
    }
  }
}

TEST_F(PackTest, LinksInsideTheFolderArePackedAsTheirTargets) {
  const fs::path source = work_ / "source";
  WriteTree(source, {{"real/page.html", "<p>page</p>"}});
  // The target is relative to the folder that holds the link, not to the directory the test runs
  // in.
  fs::create_symlink("real/page.html", source / "alias.html");
  const fs::path package = work_ / "app.qvapkg";
  const ToolResult pack = RunTool({"pack", source, "-o", package});
  ASSERT_EQ(pack.exit_status, 0) << pack.err;

  const std::vector<std::uint8_t> bytes = ReadFileBytes(package);
  FileStore store;
  ParsePackage(bytes.data(), static_cast<std::uint32_t>(bytes.size()), store);
  const Bytes page{'<', 'p', '>', 'p', 'a', 'g', 'e', '<', '/', 'p', '>'};
  // The page is stored twice, once under each name; the package keeps no trace that one of them
  // was a link.
  EXPECT_EQ(store, (FileStore{{"/alias.html", page}, {"/real/page.html", page}}));
}

// Links that reach one folder by two ways are refused, naming both, however
// the ways are laid out; a chain of them no longer multiplies the files.
TEST_F(PackTest, RefusesASecondWayIntoAFolder) {
  // Each `make` adds links to a source folder that already holds real/ and sub/. `named` lists
  // just what is certain about the error.
  const struct {
    const char* label;
    void (*make)(const fs::path& source);
    std::vector<std::string> named;  // parts of the error
  } cases[] = {
      {"a link beside its target",
       [](const fs::path& source) {
         fs::create_directory_symlink("real", source / "mirror");
       },
       {"lead into the same folder", "/mirror", "/real"}},
      {"two links to one folder",
       [](const fs::path& source) {
         // These links lie in sub/, so their targets start with "..". With real/ itself there are
         // three ways into one folder, and which pair is met first depends on the order of the
         // walk, so the test asks just for a path under /sub/.
         fs::create_directory_symlink("../real", source / "sub" / "one");
         fs::create_directory_symlink("../real", source / "sub" / "two");
       },
       {"lead into the same folder", "/sub/"}},
      {"a chain of two links per level, 20 levels deep",
       [](const fs::path& source) {
         // level i holds a and b, both links to level i + 1: 2^20 ways to
         // the last level.
         for (int level = 0; level < 20; ++level) {
           const fs::path folder = source / ("l" + std::to_string(level));
           fs::create_directory(folder);
           // The next level does not exist yet when its links are made. They dangle until the
           // following round creates it, and those of level 19 until l20 is made after the loop.
           const std::string next = "../l" + std::to_string(level + 1);
           fs::create_directory_symlink(next, folder / "a");
           fs::create_directory_symlink(next, folder / "b");
         }
         fs::create_directory(source / "l20");
       },
       {"lead into the same folder"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.label);
    const fs::path source = work_ / test.label / "source";
    WriteTree(source, {{"real/page.html", "page"}, {"sub/x.txt", "x"}});
    test.make(source);
    // In the chain case a walk that followed each way would visit the last level 2^20 = 1048576
    // times, so the refusal has to come at the first repeated folder for the test to finish
    // quickly.
    const ToolResult pack = RunTool({"pack", source, "-o", work_ / test.label / "app.qvapkg"});
    EXPECT_EQ(pack.exit_status, 1);
    // Each search starts from the beginning, so the two paths may be named in either order.
    for (const std::string& part : test.named) {
      EXPECT_NE(pack.err.find(part), std::string::npos) << pack.err;
    }
    EXPECT_FALSE(fs::exists(work_ / test.label / "app.qvapkg"));
  }
}

// Each hostile tree places its links between a source folder and a folder beside it. The refusal
// must cover the whole package, not just leave out the link.
TEST_F(PackTest, RefusesLinksThatLeaveTheFolderAndWritesNothing) {
  for (const HostileTree& test : LinksOutOfTheFolder()) {
    SCOPED_TRACE(test.label);
    const fs::path root = work_ / test.label;
    const fs::path source = root / "source";
    const fs::path outside = root / "outside";
    WriteTree(source, {{"sub/page.html", "page"}});
    WriteTree(outside, {{"secret.txt", "secret"}});
    test.make(source, outside);
    const fs::path package = root / "app.qvapkg";
    // An earlier package at the output path shows that a failed run does not truncate or remove
    // what was there, which a check for a missing file could not.
    WriteTree(root, {{"app.qvapkg", "earlier package"}});

    const ToolResult pack = RunTool({"pack", source, "-o", package});
    EXPECT_EQ(pack.exit_status, 1);
    EXPECT_NE(pack.err.find(test.message), std::string::npos) << pack.err;
    EXPECT_NE(pack.err.find("no package written"), std::string::npos);
    // The earlier output stays as it was, and no partial file is left.
    EXPECT_EQ(ReadFileText(package), "earlier package");
    EXPECT_FALSE(fs::exists(root / "app.qvapkg.partial"));
  }
}

// Root can read files whatever their permission bits say, so the tool has to run as an ordinary
// user for this refusal to occur at all.
TEST_F(PackTest, RefusesUnreadableFiles) {
  const fs::path source = work_ / "source";
  WriteTree(source, {{"locked.txt", "locked"}});
  // The other user must be able to reach the source and write beside it, or the run would fail for
  // the wrong reason. The file is locked after this step, so that opening the folder cannot undo
  // it.
  OpenToEveryone(work_);
  fs::permissions(source / "locked.txt", fs::perms::none);
  const fs::path package = work_ / "app.qvapkg";
  const ToolResult pack = RunToolUnprivileged({"pack", source, "-o", package});
  EXPECT_EQ(pack.exit_status, 1);
  // Starts at the end of the quoted path, so the match ties the reason to this very file.
  EXPECT_NE(pack.err.find("locked.txt\": cannot open it for reading"),
            std::string::npos)
      << pack.err;
  EXPECT_FALSE(fs::exists(package));
  EXPECT_FALSE(fs::exists(work_ / "app.qvapkg.partial"));
}

// The error has to name the missing source folder, and no empty package may appear in its place.
TEST_F(PackTest, MissingFolderIsNamed) {
  const ToolResult pack =
      RunTool({"pack", work_ / "nowhere", "-o", work_ / "app.qvapkg"});
  EXPECT_EQ(pack.exit_status, 1);
  EXPECT_NE(pack.err.find("nowhere"), std::string::npos) << pack.err;
  EXPECT_FALSE(fs::exists(work_ / "app.qvapkg"));
}

TEST_F(PackTest, OutputInsideTheFolderIsLeftOutOfTheNextPack) {
  const fs::path source = work_ / "source";
  WriteTree(source, {{"page.html", "page"}});
  const fs::path package = source / "app.qvapkg";
  // The first run puts the package inside its own source folder, so the second run finds it there.
  // If it were packed, each run would hold the one before it and the package would keep growing.
  ASSERT_EQ(RunTool({"pack", source, "-o", package}).exit_status, 0);
  const ToolResult again = RunTool({"pack", source, "-o", package});
  ASSERT_EQ(again.exit_status, 0) << again.err;
  const std::vector<std::uint8_t> bytes = ReadFileBytes(package);
  FileStore store;
  ParsePackage(bytes.data(), static_cast<std::uint32_t>(bytes.size()), store);
  // The count proves that the package left itself out, and the name below proves that the page was
  // not dropped with it.
  EXPECT_EQ(store.size(), 1u);
  EXPECT_EQ(store.count("/page.html"), 1u);
}

// pack takes a folder of a package's own files; handed mini-app sources, it
// still packs them but says that build is the command for them.
TEST_F(PackTest, WarnsThatSourcesAreBuiltNotPacked) {
  // `warns` is the one difference expected between the cases; all of them must be packed
  // successfully.
  struct Case {
    const char* label;
    Tree tree;
    bool warns;
  };
  // The warning is expected for an app.json together with a .qvml template. The other cases each
  // break that picture: an app-config.json beside them marks a package's own files, and without a
  // template there is nothing to build.
  const std::vector<Case> cases = {
      {"mini-app sources",
       {{"app.json", R"({"pages": ["pages/a/a"]})"}, {"pages/a/a.qvml", "<view/>"},
        {"pages/a/a.js", "Page({});"}},
       true},
      {"a package's own files", ReadTree(QVAPKG_EXAMPLE_DIR), false},
      {"sources beside a configuration",
       {{"app.json", "{}"}, {"app-config.json", "{}"}, {"a.qvml", "<view/>"}},
       false},
      {"an app.json without templates", {{"app.json", "{}"}, {"a.html", "<p/>"}}, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    const fs::path source = work_ / test.label;
    fs::create_directories(source);
    WriteTree(source, test.tree);
    const fs::path package = work_ / (std::string(test.label) + ".qvapkg");
    const ToolResult pack = RunTool({"pack", source, "-o", package});
    EXPECT_EQ(pack.exit_status, 0) << pack.err;
    // Compares two truth values, so a missing warning and an unwanted one both fail.
    EXPECT_EQ(pack.err.find("qvapkg build") != std::string::npos, test.warns) << pack.err;
    // The output must match to the last character. The warning goes to the error stream, so it
    // does not disturb this line, and the count equals the number of files in the tree.
    EXPECT_EQ(pack.out, "wrote " + package.string() + " (" +
                            std::to_string(test.tree.size()) + " entries)\n");
  }
}

// Sizes only: no file of 4 GiB is written.
TEST(PackageLayoutTest, RefusesTreesBeyondTheThirtyTwoBitFields) {
  // Sizes are plain numbers here, so the limit can be tested to the byte. The last check uses two
  // files of 2^31 bytes: each fits a 32-bit field, but their sum is 2^32, which would wrap to 0 if
  // it were added in 32 bits.
  const std::string name = "/big.bin";
  // What remains for one file's content after the header and its index entry: 4294967295 - 18 - 12
  // - 8 = 4294967257.
  const std::uint64_t largest =
      0xFFFFFFFFull - kPackageHeaderSize - 12 - name.size();
  PackageLayout layout;
  std::string error;

  // The largest size must be accepted, with a total of exactly 2^32 - 1. One byte more makes the
  // total 2^32, which is refused below.
  EXPECT_TRUE(tool::PlanPackageLayout({{name, largest}}, layout, error));
  EXPECT_EQ(layout.total_size, 0xFFFFFFFFull);

  EXPECT_FALSE(
      tool::PlanPackageLayout({{name, largest + 1}}, layout, error));
  // The message has to state the limit itself, so the user learns how large a package may be.
  EXPECT_NE(error.find("4294967295"), std::string::npos) << error;

  // Two files that fit one by one but not together.
  EXPECT_FALSE(tool::PlanPackageLayout(
      {{"/a", 0x80000000ull}, {"/b", 0x80000000ull}}, layout, error));
}

}  // namespace
}  // namespace qvapkg::testing
