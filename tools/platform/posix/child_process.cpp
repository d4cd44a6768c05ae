#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace qvapkg::compiler {

ChildOutcome RunChildProcess(const ChildRun& run) {
  ChildOutcome outcome;
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : run.environment) variables[name] = value;
  std::vector<std::string> environment_text;
  for (const auto& [name, value] : variables) environment_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& text : environment_text) envp.push_back(text.data());
  envp.push_back(nullptr);

  std::vector<std::string> argument_text = {run.program.string()};
  argument_text.insert(argument_text.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argument_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  const int output = ::open(run.output_file.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (output < 0) {
    outcome.error = run.output_file.string() + ": " + std::strerror(errno);
    return outcome;
  }
  // The child reports on this pipe why it could not start; the pipe closes
  // unread when the program runs.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    outcome.error = std::string("cannot make a pipe: ") + std::strerror(errno);
    ::close(output);
    return outcome;
  }
  const std::string folder = run.working_folder.string();
  // Between fork and exec the child calls only async-signal-safe functions:
  // the parent may have other threads.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    bool ready = input >= 0 && ::dup2(input, 0) == 0 && ::dup2(output, 1) == 1 &&
                 ::dup2(output, 2) == 2 && ::chdir(folder.c_str()) == 0;
    if (ready && run.memory_limit != 0) {
      const rlimit limit{static_cast<rlim_t>(run.memory_limit),
                         static_cast<rlim_t>(run.memory_limit)};
      ready = ::setrlimit(RLIMIT_DATA, &limit) == 0;
    }
    if (ready) ::execve(argv[0], argv.data(), envp.data());
    const int failure = errno;
    (void)!::write(report[1], &failure, sizeof failure);
    ::_exit(127);
  }
  ::close(output);
  ::close(report[1]);
  if (pid < 0) {
    outcome.error = run.program.string() + ": " + std::strerror(errno);
    ::close(report[0]);
    return outcome;
  }
  int failure = 0;
  ssize_t got = -1;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    ::waitpid(pid, nullptr, 0);
    outcome.error = run.program.string() + ": " + std::strerror(failure);
    return outcome;
  }
  outcome.started = true;
  const auto deadline = std::chrono::steady_clock::now() + run.time_limit;
  int status = 0;
  std::chrono::milliseconds pause{1};
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return outcome;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      outcome.timed_out = true;
      return outcome;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  return outcome;
}

std::filesystem::path FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) {
    return ::access(name.c_str(), X_OK) == 0 ? std::filesystem::path(name) : std::filesystem::path();
  }
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / name;
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return {};
}

}  // namespace qvapkg::compiler
