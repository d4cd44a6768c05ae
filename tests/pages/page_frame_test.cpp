/*
 * Checks how the page frame of a package is completed: an HTML file, taken from the package or
 * built from its frame and style scripts, and a script file drawn from that HTML. The first test
 * calls the assembly on bare stores and compares both files afterwards, and the second requests
 * them from an installed package, which shows that loading runs the same step.
 */
#include "pages/page_frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/package_builder.h"
#include "support/package_directory.h"
#include "support/response.h"
#include "support/routing.h"

namespace qvapkg {
namespace {

using testing::MakeFiles;
using testing::StoredText;

// Stands for a file that is not in the store. It has to differ from an empty text, because HTML
// without a bare script still gets a script file, one with no content.
constexpr std::optional<std::string> kAbsent = std::nullopt;

// Script elements with an attribute are left out, so A, B and C are joined and X is not. Built
// HTML is the frame script, a semicolon, a line feed and the style script; a lone semicolon
// replaces a missing or empty frame script. A style script that contains an end tag cuts the
// extracted text there, after S1.
TEST(AssemblePageFrameTest, Table) {
  const struct {
    const char* what;
    FileStore files;
    bool stored;
    std::optional<std::string> html;  // "/page-frame.html" afterwards
    std::optional<std::string> qvjs;  // "/page-frame.qvjs" afterwards
  } cases[] = {
      {"html with bare and src scripts",
       MakeFiles({{"/page-frame.html",
                   "<script>A</script><script src=\"s.js\">X</script>"
                   "<p><script>B</script></p><script>C</script>"},
                  {"/page-frame.js", "F"},
                  {"/app-qvss.js", "S"}}),
       true,
       "<script>A</script><script src=\"s.js\">X</script>"
       "<p><script>B</script></p><script>C</script>",
       "ABC"},
      {"plain scripts", MakeFiles({{"/page-frame.js", "F"}, {"/app-qvss.js", "S"}}),
       true, "<script>F;\nS</script>", "F;\nS"},
      {"no frame script", MakeFiles({{"/app-qvss.js", "S"}}), true,
       "<script>;;\nS</script>", ";;\nS"},
      {"empty frame script",
       MakeFiles({{"/page-frame.js", ""}, {"/app-qvss.js", "S"}}), true,
       "<script>;;\nS</script>", ";;\nS"},
      {"style script that ends the element early",
       MakeFiles({{"/app-qvss.js", "S1</script>S2"}}), true,
       "<script>;;\nS1</script>S2</script>", ";;\nS1"},
      {"frame script without style script",
       MakeFiles({{"/page-frame.js", "F"}}), false, kAbsent, kAbsent},
      {"nothing", FileStore(), false, kAbsent, kAbsent},
      {"package's own qvjs",
       MakeFiles({{"/page-frame.html", "<script>A</script>"},
                  {"/page-frame.qvjs", "own"}}),
       true, "<script>A</script>", "own"},
      {"html without bare scripts",
       MakeFiles({{"/page-frame.html", "<script type=\"module\">A</script>"}}),
       true, "<script type=\"module\">A</script>", ""},
  };
  for (const auto& c : cases) {
    // Works on a copy, so the original files stay available for the comparison below.
    FileStore files = c.files;
    EXPECT_EQ(AssemblePageFrame(files), c.stored) << c.what;
    EXPECT_EQ(StoredText(files, "/page-frame.html"), c.html) << c.what;
    EXPECT_EQ(StoredText(files, "/page-frame.qvjs"), c.qvjs) << c.what;
    // Nothing else is added or changed.
    for (const auto& [path, bytes] : c.files) {
      EXPECT_EQ(files.at(path), bytes) << c.what << ": " << path;
    }
    // Two is the upper limit because the HTML and the script file are all that may be added.
    EXPECT_LE(files.size(), c.files.size() + 2) << c.what;
  }
}

TEST(AssemblePageFrameTest, LoadedPackageServesTheBuiltFrame) {
  const std::string key = testing::UniqueKey("page-frame");
  testing::InstallPackage(key, testing::BuildPackage({{"/page-frame.js", "F"},
                                                      {"/app-qvss.js", "S"}}));
  EXPECT_EQ(testing::Request(key, "/page-frame.html").body,
            "<script>F;\nS</script>");
  EXPECT_EQ(testing::Request(key, "/page-frame.qvjs").body, "F;\nS");
}

}  // namespace
}  // namespace qvapkg
