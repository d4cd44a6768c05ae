/*
 * Runs programs by fork and exec in two ways: once to the end under a time limit, or as a session
 * that is written to and read from until it is stopped. Both open the run's output file first,
 * give Spawn the child's ends of their pipes, and then close their own copies of those ends,
 * because a copy left open in the parent would hide the child's exit from the reading side.
 * Descriptors are created close-on-exec, so that other children do not hold them open by accident.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
namespace {

// The child's standard streams, and one more descriptor it keeps open
// across exec (-1 for none).
struct ChildStreams {
  int input = -1;
  int output = -1;
  int error = -1;
  int kept = -1;
};

// Starts run.program with the streams; the pid, or -1 with error set.
pid_t Spawn(const ChildRun& run, const ChildStreams& streams, std::string& error) {
  // The child gets this process's environment with run.environment laid over it. The map keeps one
  // value for each name: with A=1 inherited and A=2 given, only A=2 is passed on.
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : run.environment) variables[name] = value;
  std::vector<std::string> environment_text;
  for (const auto& [name, value] : variables) environment_text.push_back(name + "=" + value);
  // These pointers lead into the strings above, so the text must be complete before they are taken
  // and must live until execve. All of it is built before fork, because allocating memory in the
  // child is not async-signal-safe.
  std::vector<char*> envp;
  for (std::string& text : environment_text) envp.push_back(text.data());
  envp.push_back(nullptr);

  std::vector<std::string> argument_text = {run.program.string()};
  argument_text.insert(argument_text.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argument_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  // The child reports on this pipe why it could not start; the pipe closes
  // unread when the program runs.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return -1;
  }
  const std::string folder = run.working_folder.string();
  // Between fork and exec the child calls only async-signal-safe functions:
  // the parent may have other threads.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int input = streams.input >= 0 ? streams.input : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The copies dup2 makes do not carry the close-on-exec flag, and F_SETFD with 0 clears it from
    // the kept descriptor. The chain stops at the first failure, so errno still tells that one
    // below.
    bool ready = input >= 0 && ::dup2(input, 0) == 0 && ::dup2(streams.output, 1) == 1 &&
                 ::dup2(streams.error, 2) == 2 && ::chdir(folder.c_str()) == 0 &&
                 (streams.kept < 0 || ::fcntl(streams.kept, F_SETFD, 0) == 0);
    if (ready && run.memory_limit != 0) {
      // The limit survives exec. Soft and hard values are equal, so an unprivileged child cannot
      // raise it again.
      const rlimit limit{static_cast<rlim_t>(run.memory_limit),
                         static_cast<rlim_t>(run.memory_limit)};
      ready = ::setrlimit(RLIMIT_DATA, &limit) == 0;
    }
    if (ready) ::execve(argv[0], argv.data(), envp.data());
    // Saved first, since write may change errno. _exit then leaves without running the parent's
    // exit handlers or flushing its copied stdio buffers.
    const int failure = errno;
    (void)!::write(report[1], &failure, sizeof failure);
    ::_exit(127);
  }
  ::close(report[1]);
  if (pid < 0) {
    error = run.program.string() + ": " + std::strerror(errno);
    ::close(report[0]);
    return -1;
  }
  int failure = 0;
  ssize_t got = -1;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // A whole int means the child sent its errno; 0 bytes mean that exec closed the pipe. A failed
  // child is reaped here because the caller gets no pid to wait for.
  if (got == static_cast<ssize_t>(sizeof failure)) {
    ::waitpid(pid, nullptr, 0);
    error = run.program.string() + ": " + std::strerror(failure);
    return -1;
  }
  return pid;
}

// O_EXCL makes an existing name an error, even a dangling symbolic link, so output never lands in
// an earlier file.
int OpenOutputFile(const ChildRun& run, std::string& error) {
  const int output = ::open(run.output_file.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (output < 0) error = run.output_file.string() + ": " + std::strerror(errno);
  return output;
}

}  // namespace

// started stays false when nothing ran, timed_out marks a child killed at the deadline, and
// exit_code is set only after a normal exit, not after death by a signal.
ChildOutcome RunChildProcess(const ChildRun& run) {
  ChildOutcome outcome;
  const int output = OpenOutputFile(run, outcome.error);
  if (output < 0) return outcome;
  // The child holds the write end of this pipe open across exec, so that
  // the read end reports its exit at once, instead of at the next look.
  int alive[2];
  if (::pipe2(alive, O_CLOEXEC) != 0) {
    outcome.error = std::string("cannot make a pipe: ") + std::strerror(errno);
    ::close(output);
    return outcome;
  }
  // Input -1 gives the child /dev/null. Output and errors share one open file and thus one offset,
  // so neither overwrites the other.
  const pid_t pid = Spawn(run, {-1, output, output, alive[1]}, outcome.error);
  ::close(output);
  ::close(alive[1]);
  if (pid < 0) {
    ::close(alive[0]);
    return outcome;
  }
  outcome.started = true;
  const auto deadline = std::chrono::steady_clock::now() + run.time_limit;
  int status = 0;
  std::chrono::milliseconds pause{1};
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      if (alive[0] >= 0) ::close(alive[0]);
      return outcome;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      outcome.timed_out = true;
      break;
    }
    // The pipe closes when the child exits, or when it handed the pipe on
    // to one of its own children and closed it: then the pauses, which
    // grow, take over.
    pollfd exit_seen{alive[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // Nothing is written to this pipe, so a result above 0 means it closed. The added 1 makes up
    // for the cast, which cuts fractions: with 0.4 ms left, poll would get 0 and the loop would
    // spin.
    if (alive[0] >= 0 && ::poll(&exit_seen, 1, static_cast<int>(left.count()) + 1) > 0) {
      ::close(alive[0]);
      // A closed pipe would report ready on each poll; -1 takes it out of the loop, which looks at
      // the child once more and then sleeps between looks.
      alive[0] = -1;
      continue;
    }
    if (alive[0] < 0) {
      std::this_thread::sleep_for(pause);
      // The pauses run 1, 2, 4, 8, 16 and then stay at 32 ms.
      if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
  }
  if (alive[0] >= 0) ::close(alive[0]);
  if (outcome.timed_out || !WIFEXITED(status)) return outcome;
  outcome.exit_code = WEXITSTATUS(status);
  return outcome;
}

// In each field -1 stands for nothing held, which is what Stop checks before it kills or closes.
struct ChildSession::Impl {
  pid_t pid = -1;
  int to_child = -1;
  int from_child = -1;
};

ChildSession::ChildSession() : impl_(std::make_unique<Impl>()) {}

ChildSession::~ChildSession() { Stop(); }

bool ChildSession::Start(const ChildRun& run, std::string& error) {
  // A session has one child at a time: an earlier one is killed and its unread output dropped.
  Stop();
  const int errors = OpenOutputFile(run, error);
  if (errors < 0) return false;
  // Standard input is a socket, so that a write to a child that has gone
  // fails with EPIPE instead of raising SIGPIPE in the tool.
  int input[2];
  int output[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    ::close(errors);
    return false;
  }
  if (::pipe2(output, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    ::close(errors);
    ::close(input[0]);
    ::close(input[1]);
    return false;
  }
  const pid_t pid = Spawn(run, {input[0], output[1], errors, -1}, error);
  ::close(errors);
  ::close(input[0]);
  ::close(output[1]);
  if (pid < 0) {
    ::close(input[1]);
    ::close(output[0]);
    return false;
  }
  impl_->pid = pid;
  impl_->to_child = input[1];
  impl_->from_child = output[0];
  return true;
}

// True from a successful Start until Stop. A child that exits by itself shows through ReadMore's
// kEnded instead.
bool ChildSession::running() const { return impl_->pid > 0; }

// May send less than size, so the caller has to continue from the returned count; 0 for a nonempty
// write means that it failed.
std::size_t ChildSession::WriteSome(const char* data, std::size_t size) {
  for (;;) {
    const ssize_t wrote = ::send(impl_->to_child, data, size, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    return wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
  }
}

// Does at most one successful read and appends it to pending_. kLine tells that bytes arrived;
// whether they complete a line is not checked here.
ChildSession::Answer ChildSession::ReadMore(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Answer::kTimedOut;
    pollfd readable{impl_->from_child, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    const int ready = ::poll(&readable, 1, static_cast<int>(left.count()) + 1);
    // A timeout or an interrupted poll goes back to the top, where the deadline decides.
    if (ready <= 0) continue;
    char buffer[64 * 1024];
    const ssize_t got = ::read(impl_->from_child, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Answer::kEnded;
    pending_.append(buffer, static_cast<std::size_t>(got));
    return Answer::kLine;
  }
}

// Can be called repeatedly, since the reset leaves nothing to release. The kill comes before
// waitpid, which would otherwise wait for as long as the child cared to run.
void ChildSession::Stop() {
  if (impl_->pid > 0) {
    ::kill(impl_->pid, SIGKILL);
    ::waitpid(impl_->pid, nullptr, 0);
  }
  if (impl_->to_child >= 0) ::close(impl_->to_child);
  if (impl_->from_child >= 0) ::close(impl_->from_child);
  *impl_ = Impl{};
  pending_.clear();
}

// A name with a slash is not searched for; others are tried in PATH order, and an empty path means
// not found. With "/a::/b" the folders tried are /a and /b: the empty part is skipped.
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
