// Waiting for the user to stop a long-running command (Ctrl-C, or SIGTERM
// from a supervisor).
#ifndef QVAPKG_TOOLS_PLATFORM_STOP_SIGNAL_H_
#define QVAPKG_TOOLS_PLATFORM_STOP_SIGNAL_H_

#include <string>

namespace qvapkg::tool {

// Routes the stop signals to WaitForStopSignal.  Call it before starting any
// thread, so that every thread inherits the arrangement and the signal is
// not delivered to one of them instead.  False, with a message, when the
// system cannot give what the wait needs: a command that went on would stop
// at once, not when the user asks.
bool CatchStopSignals(std::string& error);

// Blocks until a stop signal arrives or RequestStop is called.
void WaitForStopSignal();

// Wakes WaitForStopSignal from any thread, as a stop signal would.
void RequestStop();

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_STOP_SIGNAL_H_
