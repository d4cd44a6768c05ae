#include <windows.h>

#include "platform/stop_signal.h"

namespace qvapkg::tool {
namespace {

struct Event {
  HANDLE handle;
  DWORD error;  // why CreateEventW failed, when handle is null
};

// Without the event, the wait would return at once instead of at Ctrl-C.
const Event& StopEvent() {
  static const Event event = [] {
    HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return Event{handle, handle == nullptr ? GetLastError() : DWORD{0}};
  }();
  return event;
}

BOOL WINAPI OnConsoleControl(DWORD type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT ||
      type == CTRL_CLOSE_EVENT) {
    SetEvent(StopEvent().handle);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

bool CatchStopSignals(std::string& error) {
  if (StopEvent().handle == nullptr) {
    error = "cannot create the event that waits for Ctrl-C (Windows error " +
            std::to_string(StopEvent().error) + "); close other programs and try again";
    return false;
  }
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  return true;
}

void WaitForStopSignal() { WaitForSingleObject(StopEvent().handle, INFINITE); }

void RequestStop() { SetEvent(StopEvent().handle); }

}  // namespace qvapkg::tool
