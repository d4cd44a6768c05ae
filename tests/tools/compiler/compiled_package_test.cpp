// The demo app compiled and then served by the library, as a browser would
// request it: every page the runtime loads comes out filled.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include <cstdlib>
#include <filesystem>

#include "compiler/app_compiler.h"
#include "package/app_package.h"

namespace qvapkg::compiler {
namespace {

// A name no other run on this machine uses at the same time.
std::string UniqueSuffix() {
  // The clock alone could give two processes the same value, so a random number is added.
  return std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
         std::to_string(std::random_device{}());
}

// Owns copies of what the library returned, so it stays valid after the library's buffers are
// freed.
struct Answer {
  bool ok = false;
  std::int32_t status = 0;
  std::string mime;
  std::string body;
};

// The demo is compiled, written to a temporary package and loaded once for the whole suite. The
// tests share the entries and the loaded package and just read them, so their order doesn't
// matter. Keeping the entries lets a test compare a served body with the bytes the compiler
// produced.
class CompiledDemoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SourceTree sources;
    std::string error;
    // Each step needs the result of the one before: sources, entries, package file, loaded
    // package. An assertion ends the setup at the first step that fails.
    ASSERT_TRUE(ReadSourceTree(QVAPKG_EXAMPLES_DIR "/demo", sources, error)) << error;
    CompileErrors errors;
    ASSERT_TRUE(CompileApp(sources, entries_, errors));
    path_ = std::filesystem::temp_directory_path() / ("qvapkg-compiled-demo-" + UniqueSuffix());
    ASSERT_TRUE(tool::WritePackageFile(path_, entries_, error)) << error;
    package_ = new AppPackage();
    ASSERT_TRUE(package_->Load("demo", path_.string()));
  }
  static void TearDownTestSuite() {
    // The package goes before its file is removed. Deleting is harmless if setup stopped early,
    // because the pointer starts as nullptr.
    delete package_;
    std::filesystem::remove(path_);
  }

  static Answer Get(const std::string& path) {
    // These start as null so that an answer without a body or type can be told apart below, and
    // because free() accepts null.
    std::uint8_t* data = nullptr;
    char* mime = nullptr;
    std::int32_t len = 0;
    std::int32_t mime_len = 0;
    Answer answer;
    answer.ok = package_->ServeRequest("demo", path.c_str(), nullptr, &data, &len, &mime,
                                       &mime_len, &answer.status);
    // Copied by length and not up to a zero byte, since a body such as a PNG can hold zeros.
    if (data != nullptr) answer.body.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len));
    if (mime != nullptr) answer.mime.assign(mime, static_cast<std::size_t>(mime_len));
    std::free(data);
    std::free(mime);
    return answer;
  }

  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  static inline PackageEntries entries_;
  static inline std::filesystem::path path_;
  static inline AppPackage* package_ = nullptr;
};

TEST_F(CompiledDemoTest, ShellCarriesTheAssembledConfiguration) {
  const Answer shell = Get("/");
  ASSERT_EQ(shell.status, 200);
  EXPECT_TRUE(Has(shell.body, "var __root__ = 'pages/todo/todo';"));
  // The compiler stores icons as "iconData"; the shell turns them back into "iconPath", now as a
  // data URI.
  EXPECT_TRUE(Has(shell.body, "\"iconPath\":\"data:image/png;base64,iVBOR"));
  // Filed under the path the view page looks its own settings up by.
  EXPECT_TRUE(Has(shell.body, "\"/pages/detail/detail\":{\"navigationBarTitleText\":\"Detail\"}"));
  EXPECT_TRUE(Has(Get("/app/pages/detail/detail.qvml").body, "var __path__ = '/pages/detail/detail';"));
  EXPECT_TRUE(Has(shell.body, "\"navigationBarBackgroundColor\":\"#26773a\""));
  // The runtime reads the app's language from here.
  EXPECT_TRUE(Has(shell.body, "\"language\":\"en\""));
  // A leftover "{{= _." would mean that a placeholder of the page template was not filled in.
  EXPECT_FALSE(Has(shell.body, "{{= _."));
}

TEST_F(CompiledDemoTest, ServiceLoadsTheAppScript) {
  EXPECT_TRUE(Has(Get("/appservice").body, "<script src=\"/app-service.js\"></script>"));
  const Answer script = Get("/app-service.js");
  EXPECT_EQ(script.mime, "application/javascript");
  // The bundle must be served byte for byte as compiled.
  EXPECT_EQ(script.body, entries_.at("/app-service.js"));
}

TEST_F(CompiledDemoTest, EveryViewHoldsTheTemplatesTheAppStyleAndItsOwnStyle) {
  const struct {
    const char* page;
    const char* style;
  } pages[] = {{"pages/todo/todo", ".add-row"},
               {"pages/profile/profile", ".profile"},
               {"pages/detail/detail", ".detail-title"}};
  // The style column holds the start of that page's own style, so a view served with another
  // page's style fails. The template check is the same for the three pages: each view carries the
  // full set, which begins with pages/detail/detail whichever page is asked for.
  for (const auto& p : pages) {
    const Answer view = Get(std::string("/app/") + p.page + ".qvml");
    ASSERT_EQ(view.status, 200) << p.page;
    EXPECT_EQ(view.mime, "text/html");
    EXPECT_TRUE(Has(view.body, std::string("var __path__ = '/") + p.page + "';")) << p.page;
    EXPECT_TRUE(Has(view.body, "__qvView__.defineTemplates({\"pages/detail/detail\":")) << p.page;
    EXPECT_TRUE(Has(view.body, "__qvView__.setAppStyle(\".page {")) << p.page;
    EXPECT_TRUE(Has(view.body, std::string("__qvView__.setPageStyle(\"") + p.style)) << p.page;
    EXPECT_FALSE(Has(view.body, "{{= _.")) << p.page;
  }
  // A view path for a page the app doesn't have gives 404 and not an empty view.
  EXPECT_EQ(Get("/app/pages/missing/missing.qvml").status, 404);
}

TEST_F(CompiledDemoTest, StaticFilesAreServedAsTheyAre) {
  const Answer icon = Get("/images/todo.png");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.mime, "image/png");
  EXPECT_EQ(icon.body, entries_.at("/images/todo.png"));
  EXPECT_EQ(Get("/pages/todo/todo.qvml").status, 404);  // sources stay out
}

}  // namespace
}  // namespace qvapkg::compiler
