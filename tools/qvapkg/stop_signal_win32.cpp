/*
 * Turns console stop events and RequestStop into one manual-reset event: once set it stays set, so
 * a later WaitForStopSignal returns at once.
 */
#include <windows.h>

#include "stop_signal.h"

namespace qvapkg::tool {
namespace {

HANDLE StopEvent() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI OnConsoleControl(DWORD type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT ||
      type == CTRL_CLOSE_EVENT) {
    SetEvent(StopEvent());
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void CatchStopSignals() {
  // Creates the event before the handler, run on another thread, can need it.
  StopEvent();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void WaitForStopSignal() { WaitForSingleObject(StopEvent(), INFINITE); }

void RequestStop() { SetEvent(StopEvent()); }

}  // namespace qvapkg::tool
