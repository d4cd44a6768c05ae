// extract as a user runs it, on packages that try to write outside the
// target folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/package_builder.h"
#include "tools/support/tool_process.h"
#include "tools/support/tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;

// Runs extract on packages made from lists of entries and watches the whole work folder, not just
// the target, for files that land in the wrong place.
class ExtractTest : public WorkFolderTest {
 protected:
  void SetUp() override {
    // Runs first, so that target_ is built on a work folder that is already set up. The target
    // itself is not created: some tests check that a refused package leaves it absent.
    WorkFolderTest::SetUp();
    // The target sits two levels down, so that climbing names have a place
    // to land that the test can watch.
    target_ = work_ / "a" / "b" / "target";
  }

  // The package is written beside the target's parents, which is why FilesOutsideTarget leaves out
  // its name.
  ToolResult Extract(const std::vector<PackageEntry>& entries) {
    const fs::path package = work_ / "hostile.qvapkg";
    WriteFileBytes(package, BuildPackage(entries));
    return RunTool({"extract", package, target_});
  }

  // Every regular file below the work folder but outside the target, the
  // package itself aside.
  Tree FilesOutsideTarget() {
    Tree outside;
    for (const auto& [relative, content] : ReadTree(work_)) {
      // The slash that ends the prefix matters: a file in a sibling such as a/b/target-2 still
      // counts as outside.
      if (relative.rfind("a/b/target/", 0) != 0 && relative != "hostile.qvapkg") {
        outside[relative] = content;
      }
    }
    return outside;
  }

  fs::path target_;
};

TEST_F(ExtractTest, RefusesEveryHostileNameAndWritesTheRest) {
  // Followed literally, the first climbs to a/b and the next two to a, all inside the work folder.
  // The fourth hides an absolute path behind a second slash. The name with a NUL needs the string
  // literal suffix, or it would end at "/escape-8". The others use backslashes, drive letters, a
  // trailing slash and a dot component.
  const std::vector<std::string> hostile = {
      "/../escape-1",
      "/../../escape-2",
      "/sub/../../../escape-3",
      "//" + (work_ / "escape-4").string().substr(1),
      "/..\\escape-5",
      "/C:/escape-6",
      "C:escape-7",
      "/escape-8\0/../../x"s,
      "/sub/",
      "/./escape-9",
  };
  // The harmless entry has index 0, so the ten hostile names are entries 1 to 10, and the loop
  // below starts at 1.
  std::vector<PackageEntry> entries{{"/kept.txt", "kept"}};
  for (const std::string& name : hostile) entries.push_back({name, "hostile"});

  const ToolResult result = Extract(entries);
  EXPECT_EQ(result.exit_status, 1);
  for (std::size_t i = 1; i < entries.size(); ++i) {
    // The space and quote after the number keep "entry 1" from being found in the message for
    // entry 10.
    EXPECT_NE(result.err.find("entry " + std::to_string(i) + " \""),
              std::string::npos)
        << "entry " << i << " not named in:\n"
        << result.err;
  }
  EXPECT_EQ(ReadTree(target_), (Tree{{"kept.txt", "kept"}}));
  EXPECT_EQ(FilesOutsideTarget(), Tree{});
  EXPECT_FALSE(fs::exists(work_ / "escape-4"));
}

TEST_F(ExtractTest, DoesNotFollowLinksAlreadyInTheFolder) {
  fs::create_directories(target_);
  fs::create_directory(work_ / "elsewhere");
  fs::create_directory_symlink(work_ / "elsewhere", target_ / "linked");
  // This link dangles, as elsewhere/file.txt does not exist; opening it for writing would create
  // that file, which the check for an empty folder would show.
  fs::create_symlink(work_ / "elsewhere" / "file.txt", target_ / "file.txt");

  const ToolResult result = Extract({{"/linked/inside.txt", "through a link"},
                                     {"/file.txt", "through a link"},
                                     {"/plain.txt", "plain"}});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("linked\" is a link"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("file.txt\" is a link"), std::string::npos) << result.err;
  EXPECT_TRUE(fs::is_empty(work_ / "elsewhere"));
  // A refused entry does not stop the ones after it.
  EXPECT_EQ(ReadFileText(target_ / "plain.txt"), "plain");
}

TEST_F(ExtractTest, WritesWhatTheLibraryKeeps) {
  PackageBytes package = BuildPackage({{"/dup.txt", "first"},
                                       {"/outside-range.txt", "gone"},
                                       {"/dup.txt", "second"}});
  // Entry 1 holds 4 bytes but now claims 1000, far past the end of a package whose contents come
  // to 15 bytes.
  PutBigEndian32(package, ContentLengthOffset(package, 1), 1000);
  WriteFileBytes(work_ / "odd.qvapkg", package);
  const ToolResult result = RunTool({"extract", work_ / "odd.qvapkg", target_});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("outside-range.txt\": its range lies outside"),
            std::string::npos)
      << result.err;
  // Of two entries with one name the later wins, and the entry out of range leaves no file, not
  // even a shortened one.
  EXPECT_EQ(ReadTree(target_), (Tree{{"dup.txt", "second"}}));
}

TEST_F(ExtractTest, RefusesFilesThatAreNotPackages) {
  WriteTree(work_, {{"notes.txt", "just some text, not a package"}});
  const ToolResult wrong = RunTool({"extract", work_ / "notes.txt", target_});
  EXPECT_EQ(wrong.exit_status, 1);
  EXPECT_NE(wrong.err.find("notes.txt: not a package"), std::string::npos)
      << wrong.err;

  const ToolResult missing = RunTool({"extract", work_ / "missing.qvapkg", target_});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.err.find("missing.qvapkg: no such file"), std::string::npos)
      << missing.err;
  // Neither refusal may leave an empty target folder behind.
  EXPECT_FALSE(fs::exists(target_));
}

// What cannot be a package is refused by its kind and size alone: extract
// neither waits for a writer on a FIFO nor reads gigabytes to refuse them.
TEST_F(ExtractTest, RefusesWhatIsNoRegularFileOrTooLargeBeforeReadingIt) {
  // Plain function pointers suffice for make because the lambdas capture nothing. Their void
  // return type is also what lets the FIFO case use ASSERT_EQ.
  const struct {
    const char* what;
    void (*make)(const fs::path& file);
    const char* message;
  } cases[] = {
      {"a FIFO",
       [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
       "app.qvapkg: not a regular file, so not a package file"},
      {"a file of 4.5 GiB",
       [](const fs::path& file) {
         WriteTree(file.parent_path(), {{file.filename().string(), ""}});
         // 9 GiB halved is 4831838208 bytes, the number in the message. Resizing sets the length
         // without writing the data, so making the file is quick.
         fs::resize_file(file, (9ull << 30) / 2);
       },
       "app.qvapkg: the file holds 4831838208 bytes; the library reads no package of 4 GiB "
       "or more"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const fs::path file = work_ / test.what / "app.qvapkg";
    fs::create_directories(file.parent_path());
    test.make(file);
    // Opening a FIFO for reading waits until someone opens it for writing, and nobody does here,
    // so a command that opened it that way would hang. The memory limit is there for the large
    // file, which must not be loaded before it is refused.
    const ToolResult extract = RunToolInLittleMemory({"extract", file, target_});
    EXPECT_EQ(extract.exit_status, 1);
    EXPECT_NE(extract.err.find(test.message), std::string::npos) << extract.err;
    EXPECT_FALSE(fs::exists(target_));
  }
}

// Each file goes through a new temporary file renamed into place: a hard
// link in the target keeps the content of the file it shares, and what was
// there before is replaced whole.
TEST_F(ExtractTest, ReplacesExistingFilesWholeWithoutWritingThroughHardLinks) {
  fs::create_directories(target_);
  WriteTree(work_, {{"elsewhere.txt", "elsewhere"}});
  // Both names now stand for one file, so writing into shared.txt in place would change
  // elsewhere.txt too. Renaming a new file over the name breaks the tie.
  fs::create_hard_link(work_ / "elsewhere.txt", target_ / "shared.txt");
  // The old text has 24 characters and the new one 5, so overwriting without cutting the file
  // would leave a tail of the old text.
  WriteTree(target_, {{"old.txt", "a longer earlier content"}});

  const ToolResult result = Extract({{"/shared.txt", "new"}, {"/old.txt", "short"}});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadFileText(work_ / "elsewhere.txt"), "elsewhere");
  EXPECT_EQ(ReadTree(target_), (Tree{{"shared.txt", "new"}, {"old.txt", "short"}}));
  EXPECT_NE(result.out.find("wrote 2 files below"), std::string::npos) << result.out;
}

// An entry the file system cannot take stops nothing: every other entry is
// written, each failure is named, and the exit status says that some failed.
TEST_F(ExtractTest, WritesEveryEntryItCanAndNamesEachOneItCannot) {
  // Common file systems allow 255 bytes in a name, so 300 fails both as a file and as a folder.
  const std::string too_long(300, 'x');
  fs::create_directories(target_);
  // A folder with a file in it stands where an entry wants to be a file; it must survive with its
  // content.
  WriteTree(target_, {{"taken/keep.txt", "kept"}});
  const ToolResult result = Extract({{"/a.txt", "a"},
                                     {"/" + too_long, "long name"},
                                     {"/dir-" + too_long + "/b.txt", "long folder"},
                                     {"/taken", "a folder is there"},
                                     {"/z.txt", "z"}});
  EXPECT_EQ(result.exit_status, 1);
  // The failures are entries 1 to 3, between the two that succeed, so z.txt shows that the command
  // went on after them.
  for (int entry : {1, 2, 3}) {
    EXPECT_NE(result.err.find("entry " + std::to_string(entry) + " \""), std::string::npos)
        << result.err;
  }
  EXPECT_EQ(ReadTree(target_),
            (Tree{{"a.txt", "a"}, {"taken/keep.txt", "kept"}, {"z.txt", "z"}}));
  EXPECT_NE(result.out.find("wrote 2 files below"), std::string::npos) << result.out;
  // The failed entries must not leave their temporary files in the target either.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(target_)) {
    EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos)
        << entry.path();
  }
}

TEST_F(ExtractTest, WritesOnlyTheEntriesThePatternsName) {
  const std::vector<PackageEntry> entries = {
      {"/app-config.json", "{}"},       {"/pages/a/a.html", "a"},
      {"/pages/b/b.html", "b"},         {"/images/x.png", "x"},
      {"/images/sub/y.png", "y"},       {"/top.png", "t"},
  };
  struct Case {
    std::vector<std::string> patterns;
    Tree written;
    int exit_status;
    const char* message;  // part of the error, or ""
  };
  const std::vector<Case> cases = {
      {{"/app-config.json"}, {{"app-config.json", "{}"}}, 0, ""},
      {{"pages/*"}, {{"pages/a/a.html", "a"}, {"pages/b/b.html", "b"}}, 0, ""},
      {{"pages/[!a]/*.html"}, {{"pages/b/b.html", "b"}}, 0, ""},
      {{"images"}, {{"images/x.png", "x"}, {"images/sub/y.png", "y"}}, 0, ""},
      {{"*.png"}, {{"top.png", "t"}}, 0, ""},
      {{"*/*.png", "top.png"}, {{"images/x.png", "x"}, {"top.png", "t"}}, 0, ""},
      {{"top.png", "nothing*"}, {{"top.png", "t"}}, 1, "\"nothing*\" matches no entry"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.patterns.front());
    // Files from the case before would otherwise be read back as if this one had written them.
    fs::remove_all(target_);
    const fs::path package = work_ / "app.qvapkg";
    WriteFileBytes(package, BuildPackage(entries));
    std::vector<std::string> arguments = {"extract", package.string(), target_.string()};
    arguments.insert(arguments.end(), test.patterns.begin(), test.patterns.end());
    const ToolResult result = RunTool(arguments);
    EXPECT_EQ(result.exit_status, test.exit_status) << result.err;
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
    EXPECT_EQ(ReadTree(target_), test.written);
  }
}

}  // namespace
}  // namespace qvapkg::testing
