// The build's helper programs on Windows: the child's command line, its
// environment, its exit code and its time limit.  The child is this test
// program itself, started with one of the arguments main() answers.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/child_process.h"

namespace qvapkg::compiler {
namespace {

namespace fs = std::filesystem;

fs::path ThisProgram() {
  std::wstring buffer(32768, L'\0');
  buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
  return fs::path(buffer);
}

class ChildProcessWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process ids come back soon under Wine; the clock tells runs apart.
    folder_ = fs::temp_directory_path() /
              ("qvapkg-child-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(GetTickCount64()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(fs::create_directory(folder_));
    run_.program = ThisProgram();
    run_.working_folder = folder_;
    run_.output_file = folder_ / "output.txt";
  }
  void TearDown() override {
    // Wine closes an ended child's copy of the output handle a moment after
    // the wait returns; until then the file cannot be removed.
    std::error_code ec;
    for (int attempt = 0; attempt < 40; ++attempt) {
      fs::remove_all(folder_, ec);
      if (!ec) break;
      Sleep(50);
    }
  }

  std::string Output() const {
    std::string text(fs::file_size(run_.output_file), '\0');
    std::ifstream(run_.output_file, std::ios::binary)
        .read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
  }

  fs::path folder_;
  ChildRun run_;
};

TEST_F(ChildProcessWin32Test, PassesArgumentsAsWritten) {
  const std::string arguments[] = {"plain", "with space", "quote\"inside", "trailing\\",
                                   "back\\\\\"slashes", "", "\xc3\xa9t\xc3\xa9"};
  run_.arguments = {"--print-arguments"};
  std::string expected;
  for (const std::string& argument : arguments) {
    run_.arguments.push_back(argument);
    expected += "[" + argument + "]\n";
  }
  const ChildOutcome outcome = RunChildProcess(run_);
  ASSERT_TRUE(outcome.started) << outcome.error;
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(Output(), expected);
}

// The child sees the caller's value whatever the case of the name it
// already had: Windows looks names up without regard to case, and a second
// entry of the same name would leave the choice to the system.
TEST_F(ChildProcessWin32Test, ReplacesVariablesWhateverTheirCase) {
  struct Case {
    const wchar_t* inherited;  // set in this process first, nullptr for none
    const char* given;
  };
  const Case cases[] = {
      {nullptr, "QVAPKG_CHILD_VARIABLE"},
      {L"QVAPKG_CHILD_VARIABLE", "QVAPKG_CHILD_VARIABLE"},
      {L"QVAPKG_CHILD_VARIABLE", "qvapkg_child_variable"},
      {L"qvapkg_child_variable", "QVAPKG_CHILD_VARIABLE"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    SetEnvironmentVariableW(L"QVAPKG_CHILD_VARIABLE", nullptr);
    if (c.inherited != nullptr) {
      ASSERT_TRUE(SetEnvironmentVariableW(c.inherited, L"inherited"));
    }
    run_.output_file = folder_ / ("output-" + std::to_string(index++) + ".txt");
    run_.arguments = {"--print-variable", "QVAPKG_CHILD_VARIABLE"};
    run_.environment = {{c.given, "given"}};
    const ChildOutcome outcome = RunChildProcess(run_);
    ASSERT_TRUE(outcome.started) << outcome.error;
    EXPECT_EQ(Output(), "given\n");
  }
  SetEnvironmentVariableW(L"QVAPKG_CHILD_VARIABLE", nullptr);
}

TEST_F(ChildProcessWin32Test, ReportsTheExitCode) {
  run_.arguments = {"--exit", "7"};
  const ChildOutcome outcome = RunChildProcess(run_);
  ASSERT_TRUE(outcome.started) << outcome.error;
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.exit_code, 7);
}

TEST_F(ChildProcessWin32Test, EndsAChildAtTheTimeLimit) {
  run_.arguments = {"--sleep", "60000"};
  run_.time_limit = std::chrono::milliseconds(300);
  const ChildOutcome outcome = RunChildProcess(run_);
  ASSERT_TRUE(outcome.started) << outcome.error;
  EXPECT_TRUE(outcome.timed_out);
  EXPECT_EQ(outcome.exit_code, -1);
}

TEST_F(ChildProcessWin32Test, NeverWritesOverAnExistingOutputFile) {
  std::ofstream(run_.output_file) << "earlier";
  run_.arguments = {"--exit", "0"};
  const ChildOutcome outcome = RunChildProcess(run_);
  EXPECT_FALSE(outcome.started);
  EXPECT_NE(outcome.error.find("output.txt"), std::string::npos) << outcome.error;
  EXPECT_EQ(Output(), "earlier");
}

// The tool's own inheritable handles (its sockets are, by default) stay
// with the tool: a child holding one would keep a connection or a port open.
TEST_F(ChildProcessWin32Test, HandsDownOnlyItsStandardHandles) {
  const fs::path marker = folder_ / "held-by-the-tool.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE held = CreateFileW(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  run_.arguments = {"--holds",
                    std::to_string(reinterpret_cast<std::uintptr_t>(held)),
                    marker.filename().string()};
  const ChildOutcome outcome = RunChildProcess(run_);
  CloseHandle(held);
  ASSERT_TRUE(outcome.started) << outcome.error;
  EXPECT_EQ(outcome.exit_code, 0) << Output();
}

TEST(FindProgramWin32Test, FindsByPathWithTheExecutableSuffix) {
  const fs::path self = ThisProgram();
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ASSERT_EQ(_putenv_s("PATH", (self.parent_path().string() + ";" + old_path).c_str()), 0);
  EXPECT_EQ(FindProgram(self.stem().string()), self);
  EXPECT_EQ(FindProgram("qvapkg-no-such-program"), fs::path());
  EXPECT_EQ(FindProgram(self.string()), self);
  _putenv_s("PATH", old_path.c_str());
}

}  // namespace
}  // namespace qvapkg::compiler

// The child's side: prints what it was given, exits, or sleeps.
int main(int argc, char** argv) {
  // Lines end as written, without a carriage return added.
  _setmode(_fileno(stdout), _O_BINARY);
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--print-arguments") {
    // The wide command line, so that UTF-8 arrives as it was sent.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 2; i < count; ++i) {
      const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
      std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
      WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
      std::cout << "[" << text << "]\n";
    }
    LocalFree(wide);
    return 0;
  }
  if (first == "--print-variable" && argc > 2) {
    const char* value = std::getenv(argv[2]);
    std::cout << (value != nullptr ? value : "(unset)") << "\n";
    return 0;
  }
  if (first == "--holds" && argc > 3) {
    // Exits 1 when the handle number names the tool's file here too.
    const auto handle = reinterpret_cast<HANDLE>(std::strtoull(argv[2], nullptr, 10));
    std::wstring name(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, name.data(),
                                                   static_cast<DWORD>(name.size()), 0);
    name.resize(length < name.size() ? length : 0);
    const std::filesystem::path held(name);
    if (!name.empty() && held.filename().string() == argv[3]) {
      std::cout << "the child holds " << held.string() << "\n";
      return 1;
    }
    return 0;
  }
  if (first == "--exit" && argc > 2) return std::atoi(argv[2]);
  if (first == "--sleep" && argc > 2) {
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
