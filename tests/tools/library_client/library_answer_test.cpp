// The library's answers as the tool holds them: exactly the bytes OpenUrl
// handed out, the outputs of a refusal left as they were, and the buffers
// still the answer's own after it moved.
#include "library_client/library_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/package_builder.h"
#include "support/package_directory.h"
#include "tools/support/library_answer.h"

namespace qvapkg::testing {
namespace {

TEST(LibraryAnswerTest, HoldsWhatTheLibraryAnswered) {
  const std::string key = UniqueKey("answer");
  InstallPackage(key, BuildPackage({{"/hello.txt", "Hello, host"}, {"/empty.txt", ""}}));
  struct Case {
    std::string key;
    std::string path;
    bool found;
    std::int32_t status;
    std::string body;
    std::string mime;
  };
  const std::vector<Case> cases = {
      {key, "/hello.txt", true, 200, "Hello, host", "text/plain"},
      {key, "/empty.txt", true, 200, "", "text/plain"},
      {key, "/missing", false, 404, "", "text/html"},
      // Refused before any answer: the status stays as it was.
      {"no-such-app", "/", false, -1, "", ""},
      {"../escape", "/", false, -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.path);
    const tool::LibraryAnswer answer = LoadedLibrary().Ask(c.key, c.path);
    EXPECT_EQ(answer.found(), c.found);
    EXPECT_EQ(answer.status(), c.status);
    EXPECT_EQ(std::string(answer.body()), c.body);
    EXPECT_EQ(std::string(answer.mime()), c.mime);
  }
}

TEST(LibraryAnswerTest, AMovedAnswerKeepsItsBuffers) {
  const std::string key = UniqueKey("moved");
  InstallPackage(key, BuildPackage({{"/a.txt", "first"}, {"/b.txt", "second"}}));
  std::vector<tool::LibraryAnswer> answers;
  answers.push_back(LoadedLibrary().Ask(key, "/a.txt"));
  answers.push_back(LoadedLibrary().Ask(key, "/b.txt"));  // may move the first
  tool::LibraryAnswer taken = std::move(answers.front());
  EXPECT_EQ(taken.body(), "first");
  EXPECT_EQ(taken.mime(), "text/plain");
  EXPECT_EQ(answers.back().body(), "second");
  taken = std::move(answers.back());  // releases "first" once, through the library
  EXPECT_EQ(taken.body(), "second");
}

}  // namespace
}  // namespace qvapkg::testing
