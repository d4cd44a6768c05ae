// create as a user runs it: a new app that builds as it is, and no change
// at all to a folder that already holds something.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tools/support/tool_process.h"
#include "tools/support/tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;

using CreateTest = WorkFolderTest;

TEST_F(CreateTest, WritesAnAppThatBuildsAndSaysWhatToRunNext) {
  // The command it suggests is one to paste: a folder with a space is quoted.
  struct Case {
    fs::path folder;
    std::string hint;
  };
  // Three kinds of target: one whose parent does not exist either, one that exists but is empty,
  // and one whose name needs quoting in a shell.
  const Case cases[] = {
      {work_ / "new/shop", (work_ / "new/shop").string()},
      {work_ / "empty", (work_ / "empty").string()},
      {work_ / "my app", "'" + (work_ / "my app").string() + "'"},
  };
  for (const auto& [folder, hint] : cases) {
    SCOPED_TRACE(folder);
    if (folder.filename() == "empty") fs::create_directory(folder);
    const ToolResult create = RunTool({"create", folder.string()});
    ASSERT_EQ(create.exit_status, 0) << create.err;
    // The newline right after the folder shows that the suggested command ends there, with the
    // quotes closed.
    EXPECT_NE(create.out.find("qvapkg serve --watch " + hint + "\n"), std::string::npos)
        << create.out;
    const Tree files = ReadTree(folder);
    for (const char* name : {"app.json", "app.js", "app.qvss"}) EXPECT_EQ(files.count(name), 1u) << name;

    // The new app is built without any edit, and the package goes beside the folder, not into it.
    const ToolResult build =
        RunTool({"build", folder.string(), "-o", (work_ / "app.qvapkg").string()});
    EXPECT_EQ(build.exit_status, 0) << build.err;
    // Removed so that the next round's build does not find an earlier package.
    fs::remove(work_ / "app.qvapkg");
  }
  EXPECT_NE(ReadFileText(work_ / "new/shop/app.json").find("\"shop\""), std::string::npos)
      << "the folder's name is the app's title";
}

TEST_F(CreateTest, RefusesAnythingButANewOrEmptyFolderAndChangesNothing) {
  WriteTree(work_ / "used", {{"notes.txt", "mine"}, {"app.json", "{}"}});
  // A folder that holds nothing but a dot entry counts as used too.
  WriteTree(work_ / "hidden", {{".git/HEAD", "ref"}});
  WriteTree(work_, {{"file", "plain"}});
  fs::create_directory(work_ / "target");
  // The link leads to an empty folder, which would be accepted under its own name, so the refusal
  // can come just from its being a link.
  fs::create_directory_symlink(work_ / "target", work_ / "link");
  struct Case {
    const char* name;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"used", "is not empty"},
      {"hidden", "is not empty"},
      {"file", "is not a folder"},
      {"link", "is a link"},
  };
  const Tree before = ReadTree(work_);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const ToolResult create = RunTool({"create", (work_ / test.name).string()});
    EXPECT_EQ(create.exit_status, 1);
    EXPECT_NE(create.err.find(test.message), std::string::npos) << create.err;
  }
  // One comparison after all cases: a file added, changed or lost in any of them would show.
  EXPECT_EQ(ReadTree(work_), before);
  EXPECT_TRUE(fs::is_empty(work_ / "target"));
}

}  // namespace
}  // namespace qvapkg::testing
