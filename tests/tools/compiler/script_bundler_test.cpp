#include "compiler/script_bundler.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
  explicit ChosenBundler(const char* program) { ::setenv("QVAPKG_ESBUILD", program, 1); }
  ~ChosenBundler() { ::unsetenv("QVAPKG_ESBUILD"); }
};

TEST(ScriptBundlerTest, ABundlerThatIsMissingOrFailsIsABuildProblemSayingSo) {
  struct Case {
    const char* program;
    const char* message;
  };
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

// A save that changed no script takes the last bundle again; it must be the
// bundle a fresh run makes of the same sources, and a changed script or a
// non-script file must not be mistaken for no change.
TEST(ScriptBundlerTest, TheBundleKeptForUnchangedScriptsIsTheFreshOne) {
  const SourceTree first = {{"pages/a/a.js", "import { n } from './n.js'; Page({ n });"},
                            {"pages/a/n.js", "export const n = 1;"},
                            {"pages/a/a.qvml", "<view/>"}};
  SourceTree template_edit = first;
  template_edit["pages/a/a.qvml"] = "<text/>";
  SourceTree script_edit = first;
  script_edit["pages/a/n.js"] = "export const n = 2;";
  const auto bundle = [](const SourceTree& sources) {
    BundledScript out;
    CompileErrors errors;
    EXPECT_TRUE(BundleServiceScripts(sources, OnePage(), out, errors))
        << (errors.empty() ? "" : errors[0].message);
    return out;
  };
  const BundledScript fresh = bundle(first);
  const BundledScript kept = bundle(template_edit);
  EXPECT_EQ(kept.script, fresh.script);
  EXPECT_EQ(kept.source_map, fresh.source_map);
  const BundledScript changed = bundle(script_edit);
  EXPECT_NE(changed.script.find("n = 2"), std::string::npos) << changed.script;
  const BundledScript again = bundle(first);  // a fresh run: the kept one is script_edit's
  EXPECT_EQ(again.script, fresh.script);
  EXPECT_EQ(again.source_map, fresh.source_map);
}

TEST(ScriptBundlerTest, TellsScriptInputsAndNodeModules) {
  for (const char* path : {"a.js", "p/q.ts", "m.mjs", "c.cjs", "x.tsx", "d.json"}) {
    EXPECT_TRUE(IsScriptInput(path)) << path;
  }
  for (const char* path : {"a.qvml", "a.qvss", "i.png", "jsx", "a.js.map"}) {
    EXPECT_FALSE(IsScriptInput(path)) << path;
  }
  for (const char* path : {"node_modules/x/i.js", "lib/node_modules/y.js"}) {
    EXPECT_TRUE(IsInNodeModules(path)) << path;
  }
  for (const char* path : {"my_node_modules/x.js", "node_modules.js", "pages/node_modules"}) {
    EXPECT_FALSE(IsInNodeModules(path)) << path;
  }
}

// The scripts are bundled in a private copy below the temporary folder, and
// the bundler looks for packages in every folder above the copy too.  A
// package planted there by anyone who can write to the temporary folder is
// no part of the app and must not be built into it.
TEST(ScriptBundlerTest, APackageFoundOutsideTheSourceFolderIsABuildProblem) {
  const std::filesystem::path temporary =
      std::filesystem::temp_directory_path() /
      ("qvapkg-bundler-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(temporary / "node_modules" / "planted");
  std::ofstream(temporary / "node_modules" / "planted" / "index.js")
      << "module.exports = 'PLANTED';";
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_value = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", temporary.c_str(), 1);

  const SourceTree sources = {{"pages/a/a.js", "const p = require('planted'); Page({ p });"}};
  BundledScript out;
  CompileErrors errors;
  const bool built = BundleServiceScripts(sources, OnePage(), out, errors);

  if (saved != nullptr) ::setenv("TMPDIR", saved_value.c_str(), 1);
  else ::unsetenv("TMPDIR");
  std::filesystem::remove_all(temporary);
  EXPECT_FALSE(built);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].message.find("outside the source folder"), std::string::npos)
      << errors[0].message;
  EXPECT_EQ(out.script.find("PLANTED"), std::string::npos);
}

// Text and JSON modules never appear among the source map's sources: only
// the list of what the bundler read shows them.  Each import of a file
// outside the source folder fails the build at the import, naming the file.
TEST(ScriptBundlerTest, AnImportOfAFileOutsideTheSourceFolderIsRefusedAtTheImport) {
  const std::filesystem::path outside =
      std::filesystem::temp_directory_path() /
      ("qvapkg-bundler-outside-" + std::to_string(::getpid()));
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "SECRET TEXT";
  std::ofstream(outside / "secret.json") << R"({"secret": "SECRET JSON"})";
  std::string up;
  for (int i = 0; i < 40; ++i) up += "../";
  const std::string relative = up + outside.relative_path().string();
  struct Case {
    std::string script;
    std::string original;
    std::string file;
    int line;
    int column;
  };
  const Case cases[] = {
      {"import t from '" + (outside / "secret.txt").string() + "';\nPage({ t });",
       (outside / "secret.txt").string(), "secret.txt", 1, 15},
      {"Page({\n  j: require(\"" + (outside / "secret.json").string() + "\") });",
       (outside / "secret.json").string(), "secret.json", 2, 14},
      {"import t from \"" + relative + "/secret.txt\";\nPage({ t });", relative + "/secret.txt",
       "secret.txt", 1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const SourceTree sources = {{"pages/a/a.js", c.script}};
    BundledScript out;
    CompileErrors errors;
    EXPECT_FALSE(BundleServiceScripts(sources, OnePage(), out, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].file, "pages/a/a.js");
    EXPECT_EQ(errors[0].line, c.line);
    EXPECT_EQ(errors[0].column, c.column);
    EXPECT_NE(errors[0].message.find("\"" + c.original + "\""), std::string::npos)
        << errors[0].message;
    EXPECT_NE(errors[0].message.find((outside / c.file).string() + ", which is outside"),
              std::string::npos)
        << errors[0].message;
    EXPECT_EQ(out.script.find("SECRET"), std::string::npos);
  }
  std::filesystem::remove_all(outside);
}

// A device that reads without end makes the bundler ask for memory until
// its limit refuses it: a build problem saying so, in a few seconds.
TEST(ScriptBundlerTest, AnImportThatReadsWithoutEndStopsAtTheMemoryLimit) {
  const SourceTree sources = {{"pages/a/a.js", "import z from '/dev/zero';\nPage({ z });"}};
  BundledScript out;
  CompileErrors errors;
  EXPECT_FALSE(BundleServiceScripts(sources, OnePage(), out, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find("esbuild needed more than 2048 MB and was stopped"),
            std::string::npos)
      << errors[0].message;
}

}  // namespace
}  // namespace qvapkg::compiler
