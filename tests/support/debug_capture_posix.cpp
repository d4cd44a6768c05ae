/*
 * Points the platform's debug output sink at this object for its lifetime, passing its address as
 * the context Collect casts back.
 */
#include "platform/posix/debug_output_sink.h"
#include "support/debug_capture.h"

namespace qvapkg::testing {

DebugCapture::DebugCapture() { platform::SetDebugOutputSink(&Collect, this); }

DebugCapture::~DebugCapture() { platform::SetDebugOutputSink(nullptr, nullptr); }

void DebugCapture::Collect(const char* text, void* self) {
  static_cast<DebugCapture*>(self)->texts_.emplace_back(text);
}

}  // namespace qvapkg::testing
