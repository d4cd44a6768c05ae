// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text's length and
// address; a debugger reads the text from it.  A vectored handler sees the
// exception first when no debugger is attached, so it reads the very bytes
// a debugger would show.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>

#include "support/debug_capture.h"

namespace qvapkg::testing {
namespace {

using Collector = void (*)(const char* text, void* context);

std::atomic<Collector> collector{nullptr};
std::atomic<void*> collector_context{nullptr};
void* handler = nullptr;

LONG WINAPI ReadDebugText(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->ExceptionCode == DBG_PRINTEXCEPTION_C &&
      record->NumberParameters >= 2) {
    // Parameter 0 is the length including the NUL, parameter 1 the text.
    const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    Collector collect = collector.load();
    if (collect != nullptr && text != nullptr) {
      collect(text, collector_context.load());
    }
  }
  // Let OutputDebugStringA's own handler end the exception as usual.
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

DebugCapture::DebugCapture() {
  collector_context.store(this);
  collector.store(&Collect);
  handler = AddVectoredExceptionHandler(1, &ReadDebugText);
}

DebugCapture::~DebugCapture() {
  RemoveVectoredExceptionHandler(handler);
  handler = nullptr;
  collector.store(nullptr);
  collector_context.store(nullptr);
}

void DebugCapture::Collect(const char* text, void* self) {
  static_cast<DebugCapture*>(self)->texts_.emplace_back(text);
}

}  // namespace qvapkg::testing
