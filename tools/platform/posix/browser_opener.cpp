#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/browser_opener.h"

extern char** environ;

namespace qvapkg::tool {

std::vector<std::string> BrowserCommand(const std::string& url) {
#if defined(__APPLE__)
  return {"open", url};
#else
  return {"xdg-open", url};
#endif
}

bool OpenInBrowser(const std::string& url, std::string& error) {
  const std::vector<std::string> command = BrowserCommand(url);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  const int failed = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  if (failed != 0) {
    error = "cannot run " + command.front() + ": " + std::strerror(failed);
    return false;
  }
  // The opener returns soon (the browser goes on without it); reaping it
  // keeps it from lingering as a zombie while serve runs.
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace qvapkg::tool
