// Entry names with an empty, "." or ".." component, which a hostile or a
// broken tool may put into a package: no command writes one, lists one as
// sound, or serves one.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <filesystem>
#include <regex>

#include "package_io/package_writer.h"
#include "support/package_builder.h"
#include "tools/support/tool_process.h"
#include "tools/support/tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;

// Pairs the name stored in the package with the path a client sends, because the two can differ in
// spelling: the second row stores "/sub/../../leak.txt" but asks with ".." percent-encoded, once
// as %2e and once as %2E.
struct UnsafeName {
  std::string name;
  std::string request;  // how a client asks for it
};

const std::vector<UnsafeName>& UnsafeNames() {
  static const std::vector<UnsafeName> names = {
      {"/../leak.txt", "/../leak.txt"},
      {"/sub/../../leak.txt", "/sub/%2e%2e/%2E%2E/leak.txt"},
      {"/a//b.txt", "/a//b.txt"},
      {"/./dot.txt", "/./dot.txt"},
      {"/sub/.", "/sub/."},
      {"/dir/", "/dir/"},
  };
  return names;
}

// The sound entry goes first, so the unsafe names take the entry numbers 1 to 6 in the order of
// UnsafeNames(); the list test counts on this.
std::vector<PackageEntry> HostileEntries() {
  std::vector<PackageEntry> entries{{"/ok.txt", "ok"}};
  for (const UnsafeName& unsafe : UnsafeNames()) entries.push_back({unsafe.name, "unsafe"});
  return entries;
}

TEST(UnsafeEntryNamesTest, TheWriterRefusesThem) {
  for (const UnsafeName& unsafe : UnsafeNames()) {
    SCOPED_TRACE(unsafe.name);
    std::vector<std::uint8_t> bytes;
    std::string error;
    // A sound entry goes along in the same call, so the refusal has to come from the second name.
    EXPECT_FALSE(tool::SerializePackage({{"/ok.txt", "ok"}, {unsafe.name, "x"}}, bytes, error));
    EXPECT_NE(error.find("cannot be an entry name"), std::string::npos) << error;
  }
}

TEST(UnsafeEntryNamesTest, ListNamesEachOneAsAProblem) {
  const fs::path work = MakeTemporaryFolder("qvapkg-unsafe");
  WriteFileBytes(work / "hostile.qvapkg", BuildPackage(HostileEntries()));
  const ToolResult list = RunTool({"list", work / "hostile.qvapkg"});
  EXPECT_EQ(list.exit_status, 1);
  for (std::size_t i = 1; i <= UnsafeNames().size(); ++i) {
    EXPECT_NE(list.err.find("entry " + std::to_string(i) + " \""), std::string::npos)
        << "entry " << i << " in:\n" << list.err;
  }
  EXPECT_EQ(list.err.find("entry 0 \""), std::string::npos) << list.err;
  fs::remove_all(work);
}

TEST(UnsafeEntryNamesTest, ServeDoesNotAnswerThem) {
  const fs::path work = MakeTemporaryFolder("qvapkg-unsafe");
  WriteFileBytes(work / "hostile.qvapkg", BuildPackage(HostileEntries()));
  // Port 0 lets the system pick a free port, so parallel runs don't collide; the loop below reads
  // the number back from the printed URL.
  ToolProcess child({"serve", (work / "hostile.qvapkg").string(), "--port", "0"});
  const std::regex url(".*http://127\\.0\\.0\\.1:([0-9]+)/$");
  std::smatch match;
  std::string line;
  int port = 0;
  while (child.ReadLine(line)) {
    if (std::regex_match(line, match, url)) {
      port = std::stoi(match[1]);
      break;
    }
  }
  // The port is still 0 when the output ended before a URL line came; the child's error output
  // then tells why.
  ASSERT_NE(port, 0) << child.ErrorOutput();
  httplib::Client client("127.0.0.1", port);
  // A sound entry answered with 200 shows that the server works, so a refusal below is due to the
  // name.
  const httplib::Result ok = client.Get("/ok.txt");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  for (const UnsafeName& unsafe : UnsafeNames()) {
    SCOPED_TRACE(unsafe.request);
    const httplib::Result result = client.Get(unsafe.request.c_str());
    ASSERT_TRUE(result);
    EXPECT_NE(result->status, 200);
    // "unsafe" is the content of the hostile entries, so this catches leaked bytes even under an
    // error status.
    EXPECT_EQ(result->body.find("unsafe"), std::string::npos);
  }
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(), 0);
  fs::remove_all(work);
}

}  // namespace
}  // namespace qvapkg::testing
