// A helper program kept running across requests: lines to it, lines back,
// each answer within its time limit, on POSIX and on Windows alike.  The
// child is this test program itself, started with "--answer-lines", which
// main() answers by reading its standard input a line at a time.
#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "platform/child_process.h"

namespace qvapkg::compiler {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Answer = ChildSession::Answer;

fs::path ThisProgram() {
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
  return fs::path(buffer);
#else
  return fs::read_symlink("/proc/self/exe");
#endif
}

class ChildSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("qvapkg-session-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(fs::create_directory(folder_));
  }
  void TearDown() override {
    session_.Stop();
    // Wine closes an ended child's copy of the error file a moment after it
    // has been waited for; until then the file cannot be removed.
    std::error_code ec;
    for (int attempt = 0; attempt < 40; ++attempt) {
      fs::remove_all(folder_, ec);
      if (!ec) break;
      std::this_thread::sleep_for(milliseconds(50));
    }
  }

  ChildRun Run(const std::string& errors_name = "errors.txt") const {
    ChildRun run;
    run.program = ThisProgram();
    run.arguments = {"--answer-lines"};
    run.working_folder = folder_;
    run.output_file = folder_ / errors_name;
    return run;
  }

  void Start(const std::string& errors_name = "errors.txt") {
    std::string error;
    ASSERT_TRUE(session_.Start(Run(errors_name), error)) << error;
  }

  // Sends one line and reads the answer.
  Answer Ask(const std::string& line, std::string& answer, milliseconds limit = milliseconds(10000),
             std::size_t max_bytes = 1 << 24) {
    if (!session_.Send(line)) return Answer::kEnded;
    return session_.ReadLine(limit, max_bytes, answer);
  }

  fs::path folder_;
  ChildSession session_;
};

TEST_F(ChildSessionTest, AnswersEachLineInTurn) {
  Start();
  // Lines of every size the bundler's requests and answers come in, a
  // line split over two writes of the child among them.
  const struct {
    std::string sent;
    std::string answer;
  } cases[] = {
      {"hello", "hello"},
      {"", ""},
      {"with spaces and \"quotes\"", "with spaces and \"quotes\""},
      {"split", "first half and second half"},
      {std::string(300000, 'x'), std::string(300000, 'x')},
      {"after the long one", "after the long one"},
  };
  for (const auto& c : cases) {
    std::string answer;
    ASSERT_EQ(Ask(c.sent, answer), Answer::kLine) << c.sent.substr(0, 40);
    EXPECT_EQ(answer, c.answer) << c.sent.substr(0, 40);
  }
  EXPECT_TRUE(session_.running());
}

TEST_F(ChildSessionTest, TwoAnswersInOneReadComeOneAtATime) {
  Start();
  std::string answer;
  ASSERT_EQ(Ask("twice", answer), Answer::kLine);
  EXPECT_EQ(answer, "one");
  ASSERT_EQ(session_.ReadLine(milliseconds(10000), 1 << 20, answer), Answer::kLine);
  EXPECT_EQ(answer, "two");
}

TEST_F(ChildSessionTest, ReportsWhatEndsAnAnswer) {
  struct Case {
    const char* sent;
    milliseconds limit;
    std::size_t max_bytes;
    Answer expected;
  };
  const Case cases[] = {
      {"silence", milliseconds(200), 1 << 20, Answer::kTimedOut},
      {"long 5000", milliseconds(10000), 1000, Answer::kTooLong},
      {"exit", milliseconds(10000), 1 << 20, Answer::kEnded},
  };
  for (const Case& c : cases) {
    // A fresh child each time: after anything but an answer, the caller
    // stops the child.
    Start(std::string("errors-") + std::to_string(&c - cases) + ".txt");
    std::string answer;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask(c.sent, answer, c.limit, c.max_bytes), c.expected) << c.sent;
    // A silent child is given up on at the limit, not left to block.
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(8000)) << c.sent;
    session_.Stop();
    EXPECT_FALSE(session_.running()) << c.sent;
  }
}

TEST_F(ChildSessionTest, StartsAgainAfterStopAndEndsTheChildItReplaces) {
  Start("errors-1.txt");
  std::string answer;
  ASSERT_EQ(Ask("hello", answer), Answer::kLine);
  // Starting again ends the first child; the new one answers from scratch.
  Start("errors-2.txt");
  ASSERT_EQ(Ask("again", answer), Answer::kLine);
  EXPECT_EQ(answer, "again");
  session_.Stop();
  EXPECT_FALSE(session_.Send("after stop"));
  EXPECT_EQ(session_.ReadLine(milliseconds(100), 1 << 20, answer), Answer::kEnded);
}

TEST_F(ChildSessionTest, WritesTheChildsErrorsToItsFileAndNeverOverAnExistingOne) {
  Start();
  std::string answer;
  ASSERT_EQ(Ask("complain", answer), Answer::kLine);
  EXPECT_EQ(answer, "complained");
  session_.Stop();
  std::string written(static_cast<std::size_t>(fs::file_size(folder_ / "errors.txt")), '\0');
  FILE* file = std::fopen((folder_ / "errors.txt").string().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
  std::fclose(file);
  EXPECT_EQ(written, "a complaint\n");
  // The error file is the session's own: one that exists is not reused.
  std::string error;
  EXPECT_FALSE(session_.Start(Run(), error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(session_.running());
}

// The child's side of the conversation.
int AnswerLines() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "exit") return 0;
    if (line == "silence") {
      std::this_thread::sleep_for(std::chrono::seconds(60));
      return 0;
    }
    if (line == "split") {
      std::cout << "first half and " << std::flush;
      std::this_thread::sleep_for(milliseconds(100));
      std::cout << "second half\n" << std::flush;
      continue;
    }
    if (line == "twice") {
      std::cout << "one\ntwo\n" << std::flush;
      continue;
    }
    if (line.rfind("long ", 0) == 0) {
      std::cout << std::string(std::stoul(line.substr(5)), 'y') << "\n" << std::flush;
      continue;
    }
    if (line == "complain") {
      std::cerr << "a complaint\n" << std::flush;
      std::cout << "complained\n" << std::flush;
      continue;
    }
    std::cout << line << "\n" << std::flush;
  }
  return 0;
}

}  // namespace
}  // namespace qvapkg::compiler

int main(int argc, char** argv) {
#ifdef _WIN32
  // Lines pass as written, with no carriage return added or taken away.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  if (argc > 1 && std::string(argv[1]) == "--answer-lines") return qvapkg::compiler::AnswerLines();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
