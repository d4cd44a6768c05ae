// The library's entry point records its own module handle, through which the
// built-in resources are found, and does nothing else.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    qvapkg::platform::RecordModuleHandle(instance);
  }
  return TRUE;
}
