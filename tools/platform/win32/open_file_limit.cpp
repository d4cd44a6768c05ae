#include "platform/open_file_limit.h"

namespace qvapkg::tool {

// Sockets on Windows count against no per-process limit of open files.
void RaiseOpenFileLimit() {}

}  // namespace qvapkg::tool
