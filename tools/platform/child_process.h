// Runs a helper program of the build (the script bundler) as a child
// process with a time limit and a memory limit: the compiler's only contact
// with another program, behind one small per-platform function.
#ifndef QVAPKG_TOOLS_PLATFORM_CHILD_PROCESS_H_
#define QVAPKG_TOOLS_PLATFORM_CHILD_PROCESS_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvapkg::compiler {

struct ChildRun {
  std::filesystem::path program;      // found with FindProgram
  std::vector<std::string> arguments;  // after the program name
  std::filesystem::path working_folder;
  // Added to the child's environment, replacing variables of the same name.
  std::vector<std::pair<std::string, std::string>> environment;
  // Standard output and standard error go to this file, which must not
  // exist yet; standard input is empty.
  std::filesystem::path output_file;
  std::chrono::milliseconds time_limit{60000};
  // The most memory the child may take for its data, in bytes (0: no
  // limit): on POSIX its writable private mappings (RLIMIT_DATA, which,
  // unlike RLIMIT_AS, leaves alone the address space a runtime reserves
  // without using), on Windows its committed memory (a job object's process
  // memory limit).  A child that asks for more is refused the memory; how it
  // ends then is its own affair.
  std::uint64_t memory_limit = 0;
};

struct ChildOutcome {
  bool started = false;
  bool timed_out = false;  // the child was ended at the time limit
  int exit_code = -1;      // -1 when it did not exit normally
  std::string error;       // why it did not start
};

ChildOutcome RunChildProcess(const ChildRun& run);

// A helper program kept running for many requests (the script bundler of
// serve --watch, which rebuilds from what it keeps): lines to its standard
// input, lines back from its standard output.  Its standard error goes to
// ChildRun::output_file; the time limit is each answer's, given to
// ReadLine; the memory limit holds as for RunChildProcess.  The child ends
// with Stop or the session.
class ChildSession {
 public:
  ChildSession();
  ~ChildSession();
  ChildSession(const ChildSession&) = delete;
  ChildSession& operator=(const ChildSession&) = delete;

  // Starts the child, ending one this session ran before; false with error
  // naming what failed.
  bool Start(const ChildRun& run, std::string& error);
  bool running() const;

  // Writes line and a line feed; false when the child cannot take it.
  bool Send(std::string_view line);

  enum class Answer { kLine, kTimedOut, kTooLong, kEnded };
  // The next line, without its line feed, waiting at most limit; a line
  // longer than max_bytes is refused unread.  After anything but kLine the
  // caller stops the child: what it writes next cannot be trusted to
  // answer the next request.
  Answer ReadLine(std::chrono::milliseconds limit, std::size_t max_bytes, std::string& line);

  void Stop();

 private:
  // Waits until deadline for more of the child's output and adds it to
  // pending_: kLine when some came, else kTimedOut or kEnded.
  Answer ReadMore(std::chrono::steady_clock::time_point deadline);
  // Writes some of the size bytes at data to the child: how many, or 0 when
  // it cannot take them.
  std::size_t WriteSome(const char* data, std::size_t size);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string pending_;  // read past the last line handed out
};

// The program's path: the name itself when it holds a folder separator,
// else the first match along PATH (with the executable suffixes of the
// platform).  Empty when there is none.
std::filesystem::path FindProgram(const std::string& name);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_PLATFORM_CHILD_PROCESS_H_
