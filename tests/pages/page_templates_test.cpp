// The built-in page templates as the library image holds them.
#include <gtest/gtest.h>

#include <string>

#include "support/routing.h"

namespace qvapkg {
namespace {

using testing::BuiltinText;

constexpr const char* kTemplates[] = {
    "/template/index.html", "/template/service.html", "/template/view.html"};

// Counts matches that do not overlap, as each search goes on after the previous match. The part
// must not be empty, or the position would never advance.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

TEST(PageTemplatesTest, EveryTemplateLinksTheConfiguredFavicon) {
  const std::string link = std::string("<link rel=\"Shortcut Icon\" href=\"") +
                           QVAPKG_FAVICON_URL + "\">";
  for (const char* path : kTemplates) {
    // The link must occur exactly once. The check for @ covers the whole text, link included, so a
    // configured favicon address that contains that character would fail here.
    const std::string text = BuiltinText(path);
    EXPECT_EQ(Count(text, link), 1u) << path;
    EXPECT_EQ(text.find('@'), std::string::npos) << path;
  }
}

TEST(PageTemplatesTest, LineFeedsAndEncoding) {
  for (const char* path : kTemplates) {
    const std::string text = BuiltinText(path);
    // Must stop the test on an empty text, because the call to back() below is undefined for an
    // empty string.
    ASSERT_FALSE(text.empty()) << path;
    EXPECT_EQ(text.back(), '\n') << path;
    EXPECT_EQ(text.find('\r'), std::string::npos) << path;
  }
  const std::string view = BuiltinText("/template/view.html");
  EXPECT_TRUE(view.starts_with("\xEF\xBB\xBF<!DOCTYPE html>\n"));
  // Together with the check above, a count of one means the byte order mark stands at the very
  // start and nowhere else.
  EXPECT_EQ(Count(view, "\xEF\xBB\xBF"), 1u);
  for (const char* path : {"/template/index.html", "/template/service.html"}) {
    const std::string text = BuiltinText(path);
    EXPECT_TRUE(text.starts_with("<!DOCTYPE html>\n")) << path;
    for (const char c : text) {
      // The cast makes bytes from 0x80 up compare as 128 to 255 even where char is signed. The
      // assertion ends the test at the first such byte instead of reporting each one.
      ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << path;
    }
  }
}

TEST(PageTemplatesTest, TagsThatEachTemplateHolds) {
  const struct {
    const char* path;
    const char* tag;
    std::size_t count;
  } cases[] = {
      {"/template/index.html", "{{= _.config}}", 1},
      {"/template/index.html", "{{= _.root}}", 1},
      {"/template/index.html", "{{= _.ip}}", 1},
      {"/template/index.html", "{{if _.topBar}}tabbar-root-top{{/}}", 1},
      {"/template/index.html", "{{= _.version}}", 3},
      {"/template/index.html",
       "{{if _.firstView}}<iframe name=\"view-1\" class=\"view-frame view-frame-active\" "
       "src=\"/app/{{= _.firstViewPath}}.qvml\"></iframe>{{/}}",
       1},
      {"/template/index.html", "{{", 11},
      {"/template/service.html", "{{= _.config}}", 1},
      {"/template/service.html", "{{= _.version}}", 2},
      {"/template/service.html", "{{", 3},
      {"/template/view.html", "'{{= _.path}}'", 1},
      {"/template/view.html", "\n{{= _.inject_js}}\n", 1},
      {"/template/view.html", "\n{{= _.set_css_to_head_js}}\n", 1},
      {"/template/view.html", "{{= _.version}}", 2},
      {"/template/view.html", "{{", 5},
  };
  // The rows that count bare opening braces are totals, so a tag added to a template without a row
  // here fails the test. For the index page they are config, root and ip, two for the top bar,
  // three for the version and three for the first view, 11 in all.
  for (const auto& c : cases) {
    EXPECT_EQ(Count(BuiltinText(c.path), c.tag), c.count)
        << c.path << ": " << c.tag;
  }
  // The path tag comes before the frame script, the style script after it.
  const std::string view = BuiltinText("/template/view.html");
  // A tag that is missing gives npos, the largest position, so a missing right-hand tag would pass
  // unnoticed here; the counts above are what rule that out.
  EXPECT_LT(view.find("{{= _.path}}"), view.find("{{= _.inject_js}}"));
  EXPECT_LT(view.find("{{= _.inject_js}}"),
            view.find("{{= _.set_css_to_head_js}}"));
}

}  // namespace
}  // namespace qvapkg
