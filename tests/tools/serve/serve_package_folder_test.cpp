// Where serve puts the packages it serves: by default a private folder it
// makes and removes, never the user's own; with --data-dir exactly that
// folder, where it replaces and removes nothing it did not install.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>

#include "support/package_builder.h"
#include "tools/support/tool_process.h"
#include "tools/support/tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;

constexpr const char* kPackageDirectory = "Varnock/Tarnwick/User Data/Default/tessle";

const Tree kApp = {
    {"app.json", R"({"pages": ["pages/a/a"]})"},
    {"pages/a/a.qvml", "<view>a</view>"},
    {"pages/a/a.js", "Page({});"},
    {"data.txt", "ours"},
};

// Sets an environment variable for the children started while it lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct Started {
  std::unique_ptr<ToolProcess> child;
  fs::path packages;  // the package directory it names
  std::string key;    // the key it serves
  int port = 0;
};

class ServePackageFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = MakeTemporaryFolder("qvapkg-folder");
    WriteTree(work_ / "src", kApp);
    WriteFileBytes(work_ / "shop.qvapkg", BuildPackage({{"/data.txt", "ours"}}));
    // The user's own app-data folder, holding another app of the same key
    // as each mode wants.
    home_ = work_ / "home";
    fs::create_directories(home_ / ".local/share" / kPackageDirectory);
    WriteFileBytes(home_ / ".local/share" / kPackageDirectory / "shop",
                   BuildPackage({{"/data.txt", "the user's own"}}));
    WriteFileBytes(home_ / ".local/share" / kPackageDirectory / "src-1",
                   BuildPackage({{"/data.txt", "the user's own"}}));
  }
  void TearDown() override { fs::remove_all(work_); }

  // serve FILE or serve --watch SRC, with HOME pointing at the fake home.
  Started Start(bool watch, const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {"serve", "--port", "0"};
    if (watch) {
      arguments.insert(arguments.end(), {"--watch", (work_ / "src").string()});
    } else {
      arguments.push_back((work_ / "shop.qvapkg").string());
    }
    arguments.insert(arguments.end(), more.begin(), more.end());
    Started started;
    {
      ScopedVariable home("HOME", home_.string());
      ScopedVariable data("XDG_DATA_HOME", (home_ / ".local/share").string());
      started.child = std::make_unique<ToolProcess>(arguments);
    }
    const std::regex packages("Packages in (.*)");
    const std::regex key(".* as \"([^\"]+)\".*");
    const std::regex url(".*http://127\\.0\\.0\\.1:([0-9]+)/$");
    std::string line;
    std::smatch match;
    while (started.child->ReadLine(line)) {
      if (std::regex_match(line, match, packages)) started.packages = match[1].str();
      if (std::regex_match(line, match, key)) started.key = match[1];
      if (std::regex_match(line, match, url)) {
        started.port = std::stoi(match[1]);
        break;
      }
    }
    EXPECT_NE(started.port, 0) << started.child->ErrorOutput();
    return started;
  }

  std::string Get(const Started& started, const std::string& path) {
    httplib::Client client("127.0.0.1", started.port);
    const httplib::Result result = client.Get(path.c_str());
    return result ? std::to_string(result->status) + " " + result->body : "no answer";
  }

  fs::path work_;
  fs::path home_;
};

TEST_F(ServePackageFolderTest, ByDefaultUsesAPrivateFolderAndLeavesTheUsersOwnAlone) {
  for (const bool watch : {false, true}) {
    SCOPED_TRACE(watch ? "serve --watch" : "serve");
    const Tree home_before = ReadTree(home_);
    Started started = Start(watch, {});
    EXPECT_EQ(Get(started, "/data.txt"), "200 ours");
    EXPECT_EQ(started.key, watch ? "src-1" : "shop");
    EXPECT_TRUE(fs::exists(started.packages / started.key));
    EXPECT_NE(std::mismatch(home_.begin(), home_.end(), started.packages.begin(),
                            started.packages.end()).first,
              home_.end())
        << started.packages << " lies in the user's folder";
    started.child->Signal(SIGINT);
    EXPECT_EQ(started.child->Wait(), 0);
    EXPECT_EQ(ReadTree(home_), home_before);
    // The private folder goes with everything in it.
    EXPECT_FALSE(fs::exists(started.packages));
    const std::string packages = started.packages.string();
    const fs::path app_data = packages.substr(0, packages.find("/Varnock/"));
    EXPECT_NE(app_data, fs::temp_directory_path());
    EXPECT_FALSE(fs::exists(app_data)) << app_data;
  }
}

TEST_F(ServePackageFolderTest, InADataDirReplacesAndRemovesNothingItDidNotInstall) {
  for (const bool watch : {false, true}) {
    SCOPED_TRACE(watch ? "serve --watch" : "serve");
    const fs::path data = work_ / "data";
    const Tree others = {
        {std::string(kPackageDirectory) + "/shop", "another app"},
        {std::string(kPackageDirectory) + "/src-1", "another app"},
    };
    WriteTree(data, others);
    Started started = Start(watch, {"--data-dir", data.string()});
    EXPECT_EQ(Get(started, "/data.txt"), "200 ours");
    EXPECT_EQ(started.key, watch ? "src-1-2" : "shop-2");
    EXPECT_EQ(started.packages.lexically_normal(), (data / kPackageDirectory / ""));
    EXPECT_TRUE(fs::exists(data / kPackageDirectory / started.key));
    started.child->Signal(SIGTERM);
    EXPECT_EQ(started.child->Wait(), 0);
    EXPECT_EQ(ReadTree(data), others);
    fs::remove_all(data);
  }
}

// The library takes keys that differ only in case for one: a key moved
// aside from one taken on disk must not meet another served key that way,
// whichever of the two is installed first.
TEST_F(ServePackageFolderTest, AMovedAsideKeyNeverEqualsAnotherServedKeyIgnoringCase) {
  struct Case {
    std::vector<std::string> names;  // package files, in the order given
    std::vector<std::string> keys;   // the key each is served under
  };
  const std::vector<Case> cases = {
      {{"app", "APP-2"}, {"app-2", "APP-2-2"}},
      {{"APP-2", "app"}, {"APP-2", "app-3"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.names[0] + " then " + test.names[1]);
    const fs::path data = work_ / "data";
    const Tree others = {{std::string(kPackageDirectory) + "/app", "another app"}};
    WriteTree(data, others);
    std::vector<std::string> arguments = {"serve", "--port", "0", "--data-dir", data.string()};
    for (const std::string& name : test.names) {
      const fs::path file = work_ / (name + ".qvapkg");
      WriteFileBytes(file, BuildPackage({{"/data.txt", name}}));
      arguments.push_back(file.string());
    }
    ToolProcess child(arguments);
    const std::regex served(".* as \"([^\"]+)\": http://[^/]*:([0-9]+)/$");
    std::vector<std::string> keys;
    int port = 0;
    std::string line;
    std::smatch match;
    while (keys.size() < test.names.size() && child.ReadLine(line)) {
      if (!std::regex_match(line, match, served)) continue;
      keys.push_back(match[1]);
      port = std::stoi(match[2]);
    }
    ASSERT_EQ(keys, test.keys) << child.ErrorOutput();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      httplib::Client client("127.0.0.1", port);
      const httplib::Result result =
          client.Get("/data.txt", {{"Host", keys[i] + ".localhost:" + std::to_string(port)}});
      ASSERT_TRUE(result) << keys[i];
      EXPECT_EQ(result->status, 200) << keys[i];
      EXPECT_EQ(result->body, test.names[i]) << keys[i];
    }
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(ReadTree(data), others);
    fs::remove_all(data);
  }
}

TEST_F(ServePackageFolderTest, RefusesADataDirThatTheLibraryWouldReadAsAnother) {
  const fs::path data = work_ / "a\\b";
  const ToolResult result =
      RunTool({"serve", (work_ / "shop.qvapkg").string(), "--port", "0", "--data-dir",
               data.string()});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("backslash"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(data));
  EXPECT_FALSE(fs::exists(work_ / "a"));
}

// A package folder inside the watched folder is no part of the app: no
// build packs the builds before it, and installing one is no change that
// starts another build.
TEST_F(ServePackageFolderTest, AWatchedBuildLeavesOutThePackageFolderInsideTheSources) {
  Started started = Start(true, {"--data-dir", (work_ / "src" / "dev").string()});
  ASSERT_EQ(started.key, "src-1");
  WriteTree(work_ / "src", {{"data.txt", "ours, saved again"}});
  std::string line;
  while (started.child->ReadLine(line)) {
    if (line.find("as \"src-2\"") != std::string::npos) break;
  }
  EXPECT_EQ(Get(started, "/data.txt"), "200 ours, saved again");
  EXPECT_EQ(Get(started, std::string("/dev/") + kPackageDirectory + "/src-1").substr(0, 3),
            "404");
  // No further build follows by itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  started.child->Signal(SIGINT);
  EXPECT_EQ(started.child->Wait(), 0);
  EXPECT_EQ(started.child->ErrorOutput().find("src-3"), std::string::npos);
  std::string rest;
  while (started.child->ReadLine(line)) rest += line + "\n";
  EXPECT_EQ(rest.find("src-3"), std::string::npos) << rest;
}

}  // namespace
}  // namespace qvapkg::testing
