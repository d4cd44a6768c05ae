#include "tools/support/tool_process.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tools/support/tree_files.h"

extern char** environ;

namespace qvapkg::testing {
namespace {

// The tool's path and the arguments, and the pointers into them that
// exec takes.
struct ToolCommandLine {
  explicit ToolCommandLine(const std::vector<std::string>& arguments) : text{QVAPKG_TOOL_PATH} {
    text.insert(text.end(), arguments.begin(), arguments.end());
    for (std::string& word : text) argv.push_back(word.data());
    argv.push_back(nullptr);
  }
  std::vector<std::string> text;
  std::vector<char*> argv;
};

pid_t Spawn(const std::vector<std::string>& arguments,
            posix_spawn_file_actions_t* actions) {
  ToolCommandLine command(arguments);
  pid_t pid = -1;
  if (posix_spawn(&pid, command.argv[0], actions, nullptr, command.argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + command.text[0]);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The files that a child run to its end writes its output to, in a
// temporary folder that goes when the result is collected.
struct CapturedOutput {
  std::filesystem::path folder;
  std::string out_file;
  std::string err_file;
};

CapturedOutput MakeCapturedOutput() {
  const std::filesystem::path folder = MakeTemporaryFolder("qvapkg-run");
  return {folder, (folder / "out").string(), (folder / "err").string()};
}

ToolResult Collect(pid_t pid, const CapturedOutput& output) {
  ToolResult result;
  result.exit_status = WaitFor(pid);
  result.out = ReadFileText(output.out_file);
  result.err = ReadFileText(output.err_file);
  std::filesystem::remove_all(output.folder);
  return result;
}

}  // namespace

std::filesystem::path MakeTemporaryFolder(const std::string& stem) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  return pattern;
}

ToolResult RunTool(const std::vector<std::string>& arguments) {
  const CapturedOutput output = MakeCapturedOutput();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.out_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, output.err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = Spawn(arguments, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return Collect(pid, output);
}

namespace {

// Runs the tool in a forked child that sends its output to the captured
// files and then calls prepare, which may refuse to go on; both use only
// calls that are safe between fork and exec.
ToolResult RunForked(const std::vector<std::string>& arguments, bool (*prepare)()) {
  const CapturedOutput output = MakeCapturedOutput();
  ToolCommandLine command(arguments);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    const int out = open(output.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(output.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || !prepare()) _exit(127);
    execve(command.argv[0], command.argv.data(), environ);
    _exit(127);
  }
  return Collect(pid, output);
}

}  // namespace

namespace {

// Root without the two capabilities that override file modes, for this
// process and what it executes: a file without read permission is then
// unreadable to it as to anyone, while a build folder that only root may
// enter (a clone in /root) stays reachable.
bool DropFileModeOverrides() {
  constexpr int kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
  for (const int capability : kOverrides) {
    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, sets) != 0) return false;
  for (const int capability : kOverrides) {
    const unsigned bit = 1u << (capability % 32);
    __user_cap_data_struct& set = sets[capability / 32];
    set.effective &= ~bit;
    set.permitted &= ~bit;
    set.inheritable &= ~bit;
  }
  return syscall(SYS_capset, &header, sets) == 0;
}

}  // namespace

ToolResult RunToolUnprivileged(const std::vector<std::string>& arguments) {
  if (geteuid() != 0) return RunTool(arguments);
  return RunForked(arguments, [] {
    if (DropFileModeOverrides()) return true;
    // Where capabilities cannot be changed, nobody (whom the tool's folder
    // must then be open to).
    constexpr uid_t kNobody = 65534;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
  });
}

ToolResult RunToolInLittleMemory(const std::vector<std::string>& arguments) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return RunTool(arguments);
#else
  return RunForked(arguments, [] {
    constexpr rlim_t kOneGiB = rlim_t{1} << 30;
    const rlimit limit{kOneGiB, kOneGiB};
    return setrlimit(RLIMIT_AS, &limit) == 0;
  });
#endif
}

void OpenToEveryone(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const auto open_up = [](const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (fs::is_symlink(status)) return;
    fs::permissions(path,
                    fs::is_directory(status) ? fs::perms::all
                                             : fs::perms::owner_read | fs::perms::owner_write |
                                                   fs::perms::group_read | fs::perms::others_read,
                    ec);
  };
  open_up(folder);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    open_up(entry.path());
  }
}

ToolProcess::ToolProcess(const std::vector<std::string>& arguments) {
  err_file_ = MakeTemporaryFolder("qvapkg-child") / "err";
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  posix_spawn_file_actions_addopen(&actions, 2, err_file_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_ = Spawn(arguments, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  out_fd_ = pipe_fds[0];
}

ToolProcess::~ToolProcess() {
  if (pid_ > 0) {
    // Asked to stop first, as a user stops it, so that it removes what it
    // made (serve --watch's copies of the library); killed if it lingers.
    kill(pid_, SIGTERM);
    bool ended = false;
    for (int wait = 0; wait < 500 && !ended; ++wait) {
      int status = 0;
      const pid_t got = waitpid(pid_, &status, WNOHANG);
      ended = got == pid_ || (got < 0 && errno != EINTR);
      if (!ended) usleep(10000);
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      WaitFor(pid_);
    }
  }
  if (out_fd_ >= 0) close(out_fd_);
  std::filesystem::remove_all(err_file_.parent_path());
}

bool ToolProcess::ReadLine(std::string& line) {
  while (true) {
    const std::size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return true;
    }
    char chunk[512];
    const ssize_t got = read(out_fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

void ToolProcess::Signal(int signal) { kill(pid_, signal); }

int ToolProcess::Wait() {
  const int status = WaitFor(pid_);
  pid_ = -1;
  return status;
}

std::string ToolProcess::ErrorOutput() const { return ReadFileText(err_file_); }

}  // namespace qvapkg::testing
