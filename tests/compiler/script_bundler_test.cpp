#include "compiler/script_bundler.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qvapkg::compiler {
namespace {

const SourceTree kSources = {{"pages/a/a.js", "Page({});"}};

ServiceScripts OnePage() {
  ServiceScripts scripts;
  scripts.pages = {{"pages/a/a", "pages/a/a.js"}};
  return scripts;
}

// The bundler chosen through QVAPKG_ESBUILD, for one test.
class ChosenBundler {
 public:
  // Overwrites a value already in the environment. The variable is unset again on destruction, so
  // the object must live through the bundling call.
  explicit ChosenBundler(const char* program) { ::setenv("QVAPKG_ESBUILD", program, 1); }
  ~ChosenBundler() { ::unsetenv("QVAPKG_ESBUILD"); }
};

TEST(ScriptBundlerTest, ABundlerThatIsMissingOrFailsIsABuildProblemSayingSo) {
  struct Case {
    const char* program;
    const char* message;
  };
  // The first path does not exist; the second program starts but exits with status 1, so the two
  // messages must differ.
  const Case cases[] = {
      {"/nonexistent/esbuild", "esbuild, which builds the scripts, was not found"},
      {"/bin/false", "esbuild failed (exit status 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ChosenBundler chosen(c.program);
    BundledScript out;
    CompileErrors errors;
    EXPECT_FALSE(BundleServiceScripts(kSources, OnePage(), out, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].file, "app.json");
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].message;
    EXPECT_TRUE(out.script.empty());
  }
}

TEST(ScriptBundlerTest, TellsScriptInputsAndNodeModules) {
  for (const char* path : {"a.js", "p/q.ts", "m.mjs", "c.cjs", "x.tsx", "d.json"}) {
    EXPECT_TRUE(IsScriptInput(path)) << path;
  }
  // Only the last extension counts, so "a.js.map" is no script, and "jsx" has no extension.
  for (const char* path : {"a.qvml", "a.qvss", "i.png", "jsx", "a.js.map"}) {
    EXPECT_FALSE(IsScriptInput(path)) << path;
  }
  for (const char* path : {"node_modules/x/i.js", "lib/node_modules/y.js"}) {
    EXPECT_TRUE(IsInNodeModules(path)) << path;
  }
  // The folder name must match whole and have something below it, which "pages/node_modules"
  // lacks.
  for (const char* path : {"my_node_modules/x.js", "node_modules.js", "pages/node_modules"}) {
    EXPECT_FALSE(IsInNodeModules(path)) << path;
  }
}

}  // namespace
}  // namespace qvapkg::compiler
