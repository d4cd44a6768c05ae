// Runs the qvapkg executable as a child process, as a user would.
#ifndef QVAPKG_TESTS_TOOLS_TOOL_PROCESS_H_
#define QVAPKG_TESTS_TOOLS_TOOL_PROCESS_H_

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qvapkg::testing {

struct ToolResult {
  int exit_status = -1;  // -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

// Runs qvapkg with the arguments and waits for it.
ToolResult RunTool(const std::vector<std::string>& arguments);

// The same, but as a user whom file modes bind: run by root, the tool runs
// as root without the capabilities that override file modes (or, where
// those cannot be dropped, as "nobody", uid and gid 65534, to whom the
// files it must reach have to be open: see OpenToEveryone), so that a file
// or folder without read permission is unreadable to it.
ToolResult RunToolUnprivileged(const std::vector<std::string>& arguments);

// The same, but with the tool's address space capped at 1 GiB, far below
// the size of a file it must not read whole; a sanitizer's shadow memory
// needs more than any cap, so its builds run the tool as RunTool does.
ToolResult RunToolInLittleMemory(const std::vector<std::string>& arguments);

// Makes folder and everything below it readable, and the folders writable,
// by every user.
void OpenToEveryone(const std::filesystem::path& folder);

// A qvapkg child that keeps running (serve): its standard output is read
// line by line, its standard error collected in a file.
class ToolProcess {
 public:
  explicit ToolProcess(const std::vector<std::string>& arguments);
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  // The next line of standard output without its line feed; false at the
  // end of the output.
  bool ReadLine(std::string& line);
  void Signal(int signal);
  // Waits for the child; its exit status, or -1 when a signal ended it.
  int Wait();
  std::string ErrorOutput() const;

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string buffer_;
  std::filesystem::path err_file_;
};

// A fresh empty folder below the system's temporary folder.
std::filesystem::path MakeTemporaryFolder(const std::string& stem);

// A test that runs the tool in a fresh work folder of its own, removed
// with everything in it when the test ends.
class WorkFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { work_ = MakeTemporaryFolder("qvapkg-work"); }
  void TearDown() override { std::filesystem::remove_all(work_); }

  std::filesystem::path work_;
};

}  // namespace qvapkg::testing

#endif  // QVAPKG_TESTS_TOOLS_TOOL_PROCESS_H_
