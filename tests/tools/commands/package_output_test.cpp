// Where pack and build write their package: never through a link, never
// into a FIFO, a device or a folder, never over one of their own inputs, and
// never by deleting or truncating a file they did not create.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "tools/support/tool_process.h"
#include "tools/support/tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;

// A mini-app source folder, which pack takes as it is and build compiles.
const Tree kSource = {
    {"app.json", R"({"pages": ["pages/a/a"]})"},
    {"app.js", "App({});"},
    {"pages/a/a.qvml", "<view>a</view>"},
    {"pages/a/a.js", "Page({});"},
    {"index.html", "<p>index</p>"},
};

// One situation at the output path. `prepare` sets it up inside a fresh work folder that already
// holds `src`, the tool then runs, and `check` looks at what is left, after a refusal as well as
// after a success.
struct OutputCase {
  const char* label;
  // Prepares the work folder and returns the output path to give with -o.
  std::function<fs::path(const fs::path& work)> prepare;
  const char* refusal;  // part of the error, or null when the write succeeds
  std::function<void(const fs::path& work)> check;
};

// The length test comes first because byte 13, the second marker, is read without a bounds check.
// Just the size and the two markers are tested, enough to tell a package from the text files these
// cases put in its place.
bool IsPackage(const fs::path& file) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
  return bytes.size() >= 18 && bytes[0] == 0xBE && bytes[13] == 0xED;
}

// The first three cases must succeed and have no refusal text; the rest must be refused. A new
// list is built for each command, and the lambdas keep no state, so each path is derived from the
// folder passed in.
std::vector<OutputCase> Cases() {
  return {
      {"a link at the old fixed temporary name",
       [](const fs::path& work) {
         WriteTree(work, {{"victim.txt", "victim"}});
         // Writing to this name would follow the link and put the package into victim.txt.
         fs::create_symlink(work / "victim.txt", work / "app.qvapkg.partial");
         return work / "app.qvapkg";
       },
       nullptr,
       [](const fs::path& work) {
         EXPECT_EQ(ReadFileText(work / "victim.txt"), "victim");
         // The link has to survive as well as its target: removing or renaming it would also be
         // touching a file the command did not create.
         EXPECT_TRUE(fs::is_symlink(work / "app.qvapkg.partial"));
         EXPECT_FALSE(fs::is_symlink(work / "app.qvapkg"));
         EXPECT_TRUE(IsPackage(work / "app.qvapkg"));
       }},
      {"a file at the old fixed temporary name",
       [](const fs::path& work) {
         // The same name as a regular file. Opening it with truncation or renaming it to the
         // output would both lose the notes, so its text is compared afterwards.
         WriteTree(work, {{"app.qvapkg.partial", "someone's notes"}});
         return work / "app.qvapkg";
       },
       nullptr,
       [](const fs::path& work) {
         EXPECT_EQ(ReadFileText(work / "app.qvapkg.partial"), "someone's notes");
         EXPECT_TRUE(IsPackage(work / "app.qvapkg"));
       }},
      {"an output that is a hard link: replaced whole, the other name kept",
       [](const fs::path& work) {
         WriteTree(work, {{"elsewhere.txt", "elsewhere"}});
         // Both names now refer to one file on disk, so writing into app.qvapkg in place would
         // change elsewhere.txt too. Putting a new file under the name separates the two.
         fs::create_hard_link(work / "elsewhere.txt", work / "app.qvapkg");
         return work / "app.qvapkg";
       },
       nullptr,
       [](const fs::path& work) {
         EXPECT_EQ(ReadFileText(work / "elsewhere.txt"), "elsewhere");
         EXPECT_TRUE(IsPackage(work / "app.qvapkg"));
       }},
      {"an output that is a link",
       [](const fs::path& work) {
         WriteTree(work, {{"victim.txt", "victim"}});
         // Unlike a hard link, a symbolic link at the output itself is refused, and both the link
         // and the file it points to must remain.
         fs::create_symlink(work / "victim.txt", work / "app.qvapkg");
         return work / "app.qvapkg";
       },
       "is a link",
       [](const fs::path& work) {
         EXPECT_EQ(ReadFileText(work / "victim.txt"), "victim");
         EXPECT_TRUE(fs::is_symlink(work / "app.qvapkg"));
       }},
      {"an output that is a FIFO",
       [](const fs::path& work) {
         // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
         // used in a lambda that returns a path.
         EXPECT_EQ(mkfifo((work / "pipe").c_str(), 0600), 0);
         return work / "pipe";
       },
       "is not a regular file",
       [](const fs::path& work) { EXPECT_TRUE(fs::is_fifo(work / "pipe")); }},
      {"an output that is a folder",
       [](const fs::path& work) {
         WriteTree(work / "out", {{"keep.txt", "kept"}});
         return work / "out";
       },
       "is not a regular file",
       [](const fs::path& work) {
         // Comparing the whole tree shows that the folder was not replaced and also that no
         // package was dropped inside it.
         EXPECT_EQ(ReadTree(work / "out"), (Tree{{"keep.txt", "kept"}}));
       }},
      {"an output that is a file of the source folder",
       [](const fs::path& work) { return work / "src" / "index.html"; },
       "is one of the files of",
       [](const fs::path& work) {
         EXPECT_EQ(ReadFileText(work / "src" / "index.html"), "<p>index</p>");
       }},
      {"an output that is a source file reached through a link to the folder",
       [](const fs::path& work) {
         // The path alias/app.js shares no text with src/app.js below the work folder, yet names
         // the same file. Comparing paths as strings would miss it, so the inputs have to be
         // recognised by what the path resolves to.
         fs::create_directory_symlink(work / "src", work / "alias");
         return work / "alias" / "app.js";
       },
       "is one of the files of",
       [](const fs::path& work) {
         EXPECT_EQ(ReadFileText(work / "src" / "app.js"), "App({});");
       }},
  };
}

// Runs each case for both commands, since `pack` and `build` must keep the same rules for their
// output.
TEST(PackageOutputTest, WritesOnlyThroughANewFileAndRefusesWhatMustNotBeReplaced) {
  for (const char* command : {"pack", "build"}) {
    for (const OutputCase& test : Cases()) {
      SCOPED_TRACE(std::string(command) + ": " + test.label);
      // A new folder for each run, because the cases leave links, FIFOs and packages behind that
      // would change the next one.
      const fs::path work = MakeTemporaryFolder("qvapkg-output");
      WriteTree(work / "src", kSource);
      // Has to follow the writing of `src`, as some cases link to it or return a path inside it.
      const fs::path output = test.prepare(work);

      const ToolResult result = RunTool({command, work / "src", "-o", output});
      if (test.refusal == nullptr) {
        EXPECT_EQ(result.exit_status, 0) << result.err;
      } else {
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_NE(result.err.find(test.refusal), std::string::npos) << result.err;
        // The error must also name the output, so the user can tell which path was refused.
        EXPECT_NE(result.err.find(output.filename().string()), std::string::npos)
            << result.err;
      }
      test.check(work);
      // Holds for successes and refusals alike: whatever happens at the output, the source folder
      // keeps the same files and contents.
      EXPECT_EQ(ReadTree(work / "src"), kSource);
      // Nothing is left under a temporary name.
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        // The exact name is allowed because two cases plant it themselves. A longer name built on
        // it, such as "app.qvapkg.partial1", still fails.
        EXPECT_TRUE(name == "app.qvapkg.partial" ||
                    name.find(".partial") == std::string::npos)
            << entry.path();
      }
      fs::remove_all(work);
    }
  }
}

}  // namespace
}  // namespace qvapkg::testing
