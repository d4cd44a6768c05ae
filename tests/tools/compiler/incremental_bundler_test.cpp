#include "compiler/incremental_bundler.h"
#include "compiler/script_bundler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qvapkg::compiler {
namespace {

namespace fs = std::filesystem;

ServiceScripts TwoPages() {
  ServiceScripts scripts;
  scripts.app = "app.js";
  scripts.pages = {{"pages/a/a", "pages/a/a.js"}, {"pages/b/b", "pages/b/b.js"}};
  return scripts;
}

class IncrementalBundlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IncrementalBundler::Available()) {
      GTEST_SKIP() << "node and npm's esbuild are needed: run npm ci in e2e/, or name the "
                      "package in "
                   << kEsbuildPackageVariable;
    }
    root_ = fs::temp_directory_path() /
            ("qvapkg-incremental-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_);
    source_ = root_ / "app";
    Write("app.js", "App({});");
    Write("pages/a/a.js", "import { n } from '../../utils/n.js';\nPage({ data: { n } });");
    Write("pages/b/b.js", "const pad = require('pad');\nPage({ data: { s: pad('b') } });");
    Write("utils/n.js", "export const n = 1;");
    Write("node_modules/pad/package.json", R"({"name": "pad", "main": "index.js"})");
    Write("node_modules/pad/index.js", "module.exports = (s) => ' ' + s;");
  }
  void TearDown() override {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  void Write(const std::string& relative, const std::string& text) {
    const fs::path file = source_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }

  SourceTree Sources() const {
    SourceTree tree;
    std::string error;
    EXPECT_TRUE(ReadSourceTree(source_, tree, error)) << error;
    return tree;
  }

  struct Outcome {
    bool ok = false;
    BundledScript bundle;
    std::vector<std::string> messages;
  };

  static Outcome Run(IncrementalBundler& bundler, const SourceTree& sources) {
    Outcome outcome;
    CompileErrors errors;
    outcome.ok = bundler.Bundle(sources, TwoPages(), outcome.bundle, errors);
    for (const CompileError& e : errors) outcome.messages.push_back(FormatCompileError(e));
    return outcome;
  }

  fs::path root_;
  fs::path source_;
};

// The bundler that keeps its context through a run of saves makes, after
// each, the bundle that a fresh bundler makes of the same folder.
TEST_F(IncrementalBundlerTest, ARunOfSavesBundlesAsAFreshBundler) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  IncrementalBundler kept(source_, {});
  ASSERT_TRUE(Run(kept, Sources()).ok);
  // Each save: what it writes, as (file, text) pairs.
  using Save = std::vector<std::pair<std::string, std::string>>;
  const auto save = [&](int step) -> Save {
    const std::string n = std::to_string(step);
    switch (random() % 8) {
      case 0: return {{"utils/n.js", "export const n = " + n + ";"}};
      case 1: return {{"pages/a/a.js", "import { n } from '../../utils/n.js';\nPage({ data: { n, k: " + n + " } });"}};
      // A module that comes, and the import that reads it.
      case 2: return {{"utils/m" + n + ".js", "export const m = " + n + ";"},
                      {"pages/a/a.js", "import { m } from '../../utils/m" + n + ".js';\nPage({ data: { m } });"}};
      // A module that a TypeScript file now stands in for.
      case 3: return {{"utils/t.ts", "export const t: number = " + n + ";"},
                      {"pages/b/b.js", "const { t } = require('../../utils/t');\nPage({ data: { t } });"}};
      case 4: return {{"pages/b/b.js", "const pad = require('pad');\nPage({ data: { s: pad('" + n + "') } });"}};
      // A package whose entry moves.
      case 5: return {{"node_modules/pad/package.json", R"({"name": "pad", "main": "lib)" + n + R"(.js"})"},
                      {"node_modules/pad/lib" + n + ".js", "module.exports = (s) => '" + n + "' + s;"}};
      // A syntax error, which the next save may mend.
      case 6: return {{"utils/n.js", "export const n = ;"}};
      default: return {{"app.js", "App({ globalData: { v: " + n + " } });"}};
    }
  };
  for (int step = 1; step <= 24; ++step) {
    std::set<std::string> paths;
    for (const auto& [file, text] : save(step)) {
      Write(file, text);
      paths.insert(file);
    }
    SCOPED_TRACE("step " + std::to_string(step) + ", first file " + *paths.begin());
    kept.NoteSaved(paths, false);
    const SourceTree sources = Sources();
    const Outcome incremental = Run(kept, sources);
    IncrementalBundler fresh(source_, {});
    const Outcome whole = Run(fresh, sources);
    ASSERT_EQ(incremental.ok, whole.ok);
    EXPECT_EQ(incremental.messages, whole.messages);
    EXPECT_EQ(incremental.bundle.script, whole.bundle.script);
    EXPECT_EQ(incremental.bundle.source_map, whole.bundle.source_map);
  }
}

// The resolver reads nothing outside the folder, nothing in a folder left
// out of the app and nothing under a hidden name: each is a problem at the
// import that names the file.
TEST_F(IncrementalBundlerTest, TheResolverRefusesWhatIsNoPartOfTheApp) {
  std::ofstream(root_ / "outside.js") << "module.exports = 'secret';";
  // The walk of the folder, which refuses such a link, leaves node_modules
  // to the bundler.
  fs::create_directories(source_ / "node_modules/leak");
  fs::create_symlink(root_ / "outside.js", source_ / "node_modules/leak/index.js");
  Write("dev/left.js", "module.exports = 1;");
  Write("utils/.hidden.js", "module.exports = 1;");
  struct Case {
    std::string import;
    std::string says;
  };
  const Case cases[] = {
      {(root_ / "outside.js").generic_string(), "which is outside the source folder"},
      {"leak", "which is outside the source folder"},
      {"../../dev/left.js", "which is in a folder left out of the app"},
      {"../../utils/.hidden.js", "whose name begins with \".\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.import);
    const std::string page = "const x = require('" + c.import + "');\nPage({ data: { x } });";
    Write("pages/a/a.js", page);
    IncrementalBundler bundler(source_, {source_ / "dev"});
    const Outcome outcome = Run(bundler, {{"app.js", "App({});"}, {"pages/a/a.js", page}});
    EXPECT_FALSE(outcome.ok);
    ASSERT_FALSE(outcome.messages.empty());
    EXPECT_NE(outcome.messages[0].find("pages/a/a.js:1:"), std::string::npos) << outcome.messages[0];
    EXPECT_NE(outcome.messages[0].find(c.says), std::string::npos) << outcome.messages[0];
    EXPECT_EQ(outcome.bundle.script.find("secret"), std::string::npos);
  }
}

// A save of no script takes the last bundle; a save of one asks again.
TEST_F(IncrementalBundlerTest, ASaveOfNoScriptTakesTheLastBundle) {
  IncrementalBundler bundler(source_, {});
  const Outcome first = Run(bundler, Sources());
  ASSERT_TRUE(first.ok);
  Write("utils/n.js", "export const n = 2;");
  bundler.NoteSaved({"pages/a/a.qvml"}, false);
  EXPECT_EQ(Run(bundler, Sources()).bundle.script, first.bundle.script)
      << "a template's save leaves the scripts alone, as the watcher says";
  bundler.NoteSaved({"utils/n.js"}, false);
  EXPECT_NE(Run(bundler, Sources()).bundle.script, first.bundle.script);
}

// Each module is compiled with the tsconfig.json that applies to it, as
// esbuild's command line compiles it: a folder in strict mode has every
// module of its own in strict mode, in a script or TypeScript file alike.
TEST_F(IncrementalBundlerTest, AModuleTakesTheTsconfigThatAppliesToIt) {
  Write("utils/n.ts", "export const n: number = 1;");
  Write("pages/a/a.js", "import { n } from '../../utils/n';\nPage({ data: { n } });");
  Write("tsconfig.json", R"({"compilerOptions": {"strict": true}})");
  IncrementalBundler bundler(source_, {});
  const Outcome strict = Run(bundler, Sources());
  ASSERT_TRUE(strict.ok) << ::testing::PrintToString(strict.messages);
  for (const char* module : {"\"app.js\"() {\n      \"use strict\";", "// utils/n.ts\n"}) {
    EXPECT_NE(strict.bundle.script.find(module), std::string::npos) << module << "\n" << strict.bundle.script;
  }
  const std::size_t ts = strict.bundle.script.find("// utils/n.ts\n");
  ASSERT_NE(ts, std::string::npos);
  EXPECT_NE(strict.bundle.script.find("\"use strict\";", ts), std::string::npos) << strict.bundle.script;

  Write("tsconfig.json", R"({"compilerOptions": {"strict": false}})");
  bundler.NoteSaved({"tsconfig.json"}, false);
  const Outcome loose = Run(bundler, Sources());
  ASSERT_TRUE(loose.ok);
  EXPECT_EQ(loose.bundle.script.find("\"use strict\""), std::string::npos) << loose.bundle.script;
}

// The service script says what each of the app's scripts imports, the same
// from both bundlers, so that serve --watch reloads only the pages that use
// a saved module.
TEST_F(IncrementalBundlerTest, BothBundlersListWhatEachScriptImports) {
  const SourceTree sources = Sources();
  const auto lists = [](const std::string& script) {
    const std::string call = "__qvImports__(";
    const std::size_t at = script.rfind(call);
    if (at == std::string::npos) return std::string();
    return script.substr(at + call.size(), script.find(");", at) - at - call.size());
  };
  IncrementalBundler bundler(source_, {});
  const Outcome incremental = Run(bundler, sources);
  ASSERT_TRUE(incremental.ok);
  BundledScript whole;
  CompileErrors errors;
  ASSERT_TRUE(BundleServiceScripts(sources, TwoPages(), whole, errors));
  const std::string listed = lists(incremental.bundle.script);
  EXPECT_EQ(listed, lists(whole.script));
  EXPECT_NE(listed.find(R"("pages/a/a.js":["utils/n.js"])"), std::string::npos) << listed;
  EXPECT_NE(listed.find(R"("app.js":[])"), std::string::npos) << listed;
  EXPECT_LT(incremental.bundle.script.find("__qvImports__"),
            incremental.bundle.script.rfind("//# sourceMappingURL="))
      << "the map comment stays last";
}

}  // namespace
}  // namespace qvapkg::compiler
