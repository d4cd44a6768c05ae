// Runs a helper program of the build (the script bundler) as a child
// process with a time limit and a memory limit: the compiler's only contact
// with another program, behind one small per-platform function.
#ifndef QVAPKG_TOOLS_PLATFORM_CHILD_PROCESS_H_
#define QVAPKG_TOOLS_PLATFORM_CHILD_PROCESS_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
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

// The program's path: the name itself when it holds a folder separator,
// else the first match along PATH (with the executable suffixes of the
// platform).  Empty when there is none.
std::filesystem::path FindProgram(const std::string& name);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_PLATFORM_CHILD_PROCESS_H_
