#include "pages/script_bodies.h"

#include <gtest/gtest.h>

#include <string>

namespace qvapkg {
namespace {

TEST(ExtractScriptBodiesTest, Table) {
  const struct {
    const char* source;
    std::string bodies;
  } cases[] = {
      {"<script>A</script><script src=\"x.js\">Z</script><script>B</script>"
       "<script>C",
       "AB"},
      {"no scripts here", ""},
      {"", ""},
      {"x<script>1</script>y\n<script>2</script>z", "12"},
      {"<script></script>", ""},
      {"<script type=\"text/javascript\">t</script><script>u</script>", "u"},
      {"<SCRIPT>a</SCRIPT><Script>b</Script>", ""},
      // The first "</script>" ends an element, whatever stands between.
      {"<script>a<script>b</script>c</script>", "a<script>b"},
      {"<script>a</script >", ""},
      {"<script>/script></script>", "/script>"},
  };
  for (const auto& c : cases) {
    std::string out;
    ExtractScriptBodies(c.source, out);
    EXPECT_EQ(out, c.bodies) << c.source;
  }
}

TEST(ExtractScriptBodiesTest, AppendsToOutAndKeepsZeroBytes) {
  std::string out = "pre|";
  constexpr char kSource[] = "<script>a\0b</script><script>c</script>";
  const std::string source(kSource, sizeof kSource - 1);
  ExtractScriptBodies(source, out);
  EXPECT_EQ(out, std::string("pre|a\0bc", 8));
}

}  // namespace
}  // namespace qvapkg
