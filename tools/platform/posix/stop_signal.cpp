#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "platform/stop_signal.h"

namespace qvapkg::tool {
namespace {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

bool CatchStopSignals(std::string& /*error*/) {
  // A shell starts background jobs with SIGINT ignored, and an ignored
  // signal is dropped instead of waiting for sigwait.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  // Blocked signals stay pending until sigwait takes them, on whichever
  // thread waits.
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return true;
}

void WaitForStopSignal() {
  const sigset_t signals = StopSignals();
  int received = 0;
  while (sigwait(&signals, &received) != 0) {
  }
}

void RequestStop() { kill(getpid(), SIGTERM); }

}  // namespace qvapkg::tool
