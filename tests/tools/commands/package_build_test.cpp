// build as a user runs it: a source folder in, a package the library serves
// out; a faulty folder gives located messages and no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tools/support/library_answer.h"
#include "package/package_parser.h"
#include "package_io/package_install.h"
#include "support/package_directory.h"
#include "tools/support/tool_process.h"
#include "tools/support/tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;

// Maps paths relative to the source folder to contents. Tests write it first and then lay their
// changes over it, so each case differs from a working app in one respect.
const Tree kGoodApp = {
    {"app.json", R"({"pages": ["pages/a/a"], "window": {"navigationBarTitleText": "A"}})"},
    {"app.js", "App({});"},
    {"pages/a/a.qvml", "<view class=\"count\">{{n}}</view>"},
    {"pages/a/a.qvss", ".count { width: 375rpx; }"},
    {"pages/a/a.js", "Page({data: {n: 1}});"},
    {"images/dot.png", "not really a picture"},
};

using BuildTest = WorkFolderTest;

TEST_F(BuildTest, ASourceFolderBecomesAPackageTheLibraryServes) {
  WriteTree(work_ / "src", kGoodApp);
  const fs::path package = work_ / "app.qvapkg";
  // The paths become strings implicitly, since a POSIX path's native string type is std::string.
  const ToolResult build = RunTool({"build", work_ / "src", "-o", package});
  ASSERT_EQ(build.exit_status, 0) << build.err;
  EXPECT_NE(build.out.find("app.qvapkg"), std::string::npos) << build.out;

  // The library finds a package by key in the package directory, so the built file is copied there
  // under a key of its own before the first request.
  const std::string key = UniqueKey("build");
  InstallPackage(key, ReadFileBytes(package));

  const LibraryAnswer shell = AskLibrary(key, "/");
  EXPECT_EQ(shell.status, 200);
  EXPECT_NE(shell.body.find("\"pages\":[\"pages/a/a\"]"), std::string::npos) << shell.body;
  EXPECT_NE(shell.body.find("__root__ = 'pages/a/a'"), std::string::npos) << shell.body;

  const LibraryAnswer view = AskLibrary(key, "/app/pages/a/a.qvml");
  EXPECT_EQ(view.status, 200);
  // The width is still in rpx here, so the build leaves that unit unconverted.
  EXPECT_NE(view.body.find("375rpx"), std::string::npos) << "the page's style";
  EXPECT_NE(view.body.find("\"count\""), std::string::npos) << "the page's template";

  const LibraryAnswer service = AskLibrary(key, "/app-service.js");
  EXPECT_EQ(service.status, 200);
  // The source reads "Page({data: {n: 1}});" without the inner spaces: the build prints the script
  // anew, and this check depends on its spacing.
  EXPECT_NE(service.body.find("Page({ data: { n: 1 } });"), std::string::npos) << service.body;

  const LibraryAnswer image = AskLibrary(key, "/images/dot.png");
  EXPECT_EQ(image.status, 200);
  // The content is plain text, so the type reported does not follow from the bytes.
  EXPECT_EQ(image.mime, "image/png");
  EXPECT_EQ(image.body, "not really a picture");
}

TEST_F(BuildTest, AFaultySourceWritesNothingAndSaysWhereAndWhat) {
  struct Case {
    const char* label;
    Tree changes;
    std::string message;
  };
  // In the first case the binding opens on the second line after two spaces, hence 2:3. The other
  // two cases check the file named, not the position.
  const std::vector<Case> cases = {
      {"unterminated binding", {{"pages/a/a.qvml", "<view>\n  {{n\n</view>"}},
       "src/pages/a/a.qvml:2:3: "},
      {"unclosed element", {{"pages/a/a.qvml", "<view>\n<text>x</view>"}},
       "src/pages/a/a.qvml:"},
      {"page without its files", {{"app.json", R"({"pages": ["pages/a/a", "pages/b/b"]})"}},
       "src/app.json"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    // Starts from an empty folder, so that the fault of the case before is not carried over.
    fs::remove_all(work_ / "src");
    WriteTree(work_ / "src", kGoodApp);
    WriteTree(work_ / "src", test.changes);
    // Run without and with an earlier package: a failed build must neither create the file nor
    // alter one that is there.
    for (const bool earlier_package : {false, true}) {
      const fs::path package = work_ / "app.qvapkg";
      fs::remove(package);
      if (earlier_package) WriteTree(work_, {{"app.qvapkg", "earlier"}});
      const ToolResult build = RunTool({"build", work_ / "src", "-o", package});
      EXPECT_EQ(build.exit_status, 1);
      EXPECT_NE(build.err.find(test.message), std::string::npos) << build.err;
      EXPECT_NE(build.err.find("nothing written"), std::string::npos) << build.err;
      EXPECT_EQ(fs::exists(package), earlier_package);
      if (earlier_package) {
        EXPECT_EQ(ReadFileText(package), "earlier");
      }
      EXPECT_FALSE(fs::exists(work_ / "app.qvapkg.partial"));
    }
  }
}

// Links are handled as pack handles them, and whatever cannot be read is an
// error naming it: nothing outside the folder reaches the package, and no
// file is quietly left out.
TEST_F(BuildTest, RefusesLinksOutAndUnreadableFilesAndWritesNothing) {
  // The shared link cases come first; those added here take away read permission. Each case's make
  // function spoils a good source folder and message is what stderr must contain.
  std::vector<HostileTree> cases = LinksOutOfTheFolder();
  cases.insert(cases.end(), {
      {"unreadable template",
       [](const fs::path& source, const fs::path&) {
         fs::permissions(source / "pages/a/a.qvml", fs::perms::none);
       },
       "a.qvml\": cannot open it for reading"},
      {"unreadable static file",
       [](const fs::path& source, const fs::path&) {
         fs::permissions(source / "images/dot.png", fs::perms::none);
       },
       "dot.png\": cannot open it for reading"},
      {"unreadable folder, with files after it in the walk",
       [](const fs::path& source, const fs::path&) {
         // The readable file in z gives the walk something to go on to, so a skipped folder could
         // otherwise pass for a complete build.
         WriteTree(source, {{"locked/inside.png", "x"}, {"z/after.png", "y"}});
         fs::permissions(source / "locked", fs::perms::none);
       },
       "locked\": cannot list the folder"},
  });
  for (const HostileTree& test : cases) {
    SCOPED_TRACE(test.label);
    const fs::path root = work_ / test.label;
    const fs::path source = root / "source";
    WriteTree(source, kGoodApp);
    WriteTree(root / "outside", {{"secret.txt", "secret"}});
    WriteTree(root, {{"app.qvapkg", "earlier package"}});
    // Comes before make, so that the permissions make takes away are not given back before the
    // build runs.
    OpenToEveryone(work_);
    test.make(source, root / "outside");

    const ToolResult build =
        RunToolUnprivileged({"build", source, "-o", root / "app.qvapkg"});
    EXPECT_EQ(build.exit_status, 1) << build.out;
    EXPECT_NE(build.err.find(test.message), std::string::npos) << build.err;
    EXPECT_NE(build.err.find("nothing written"), std::string::npos) << build.err;
    EXPECT_EQ(ReadFileText(root / "app.qvapkg"), "earlier package");
    // Counting the entries finds a temporary file under any name, not just a known one.
    std::size_t files_beside = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
      (void)entry;
      ++files_beside;
    }
    EXPECT_EQ(files_beside, 3u) << "source, outside and app.qvapkg, no temporary file";
    // Gives the permissions back so that the tree can be deleted. The folder comes first, since
    // its files cannot be reached without it, and errors are ignored because "locked" exists in
    // one case only.
    fs::permissions(source, fs::perms::all);
    for (const char* path : {"pages/a/a.qvml", "images/dot.png", "locked"}) {
      std::error_code ignored;
      fs::permissions(source / path, fs::perms::owner_all, ignored);
    }
  }
}

// The output of an earlier build inside the folder is left out of the next,
// whatever its name.
TEST_F(BuildTest, LeavesItsOwnOutputOut) {
  WriteTree(work_ / "src", kGoodApp);
  // The second output has neither the usual extension nor a place at the top, so leaving it out
  // cannot depend on either.
  for (const char* output : {"app.qvapkg", "images/build.bin"}) {
    SCOPED_TRACE(output);
    const fs::path package = work_ / "src" / output;
    // The first build puts its output into the source folder; the second is the one that could
    // pack it.
    ASSERT_EQ(RunTool({"build", work_ / "src", "-o", package}).exit_status, 0);
    const ToolResult again = RunTool({"build", work_ / "src", "-o", package});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    const std::vector<std::uint8_t> bytes = ReadFileBytes(package);
    FileStore store;
    ParsePackage(bytes.data(), static_cast<std::uint32_t>(bytes.size()), store);
    // The picture shares a folder with the second output, so this shows that the file alone is
    // left out, not the folder.
    EXPECT_EQ(store.count("/images/dot.png"), 1u);
    EXPECT_EQ(store.count(std::string("/") + output), 0u);
    // Left in place, this package would be an ordinary source file for the next round, whose
    // output has another name.
    fs::remove(package);
  }
}

}  // namespace
}  // namespace qvapkg::testing
