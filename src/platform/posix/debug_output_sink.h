// On POSIX there is no debugger channel: DebugOutput hands each text to a
// process-wide sink, which tests install to read the parser's lines.
#ifndef QVAPKG_PLATFORM_POSIX_DEBUG_OUTPUT_SINK_H_
#define QVAPKG_PLATFORM_POSIX_DEBUG_OUTPUT_SINK_H_

namespace qvapkg::platform {

using DebugOutputSink = void (*)(const char* text, void* context);

// Installs the sink (null removes it).  Safe to call from any thread.
void SetDebugOutputSink(DebugOutputSink sink, void* context);

}  // namespace qvapkg::platform

#endif  // QVAPKG_PLATFORM_POSIX_DEBUG_OUTPUT_SINK_H_
