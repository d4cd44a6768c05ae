// What the exported functions do.  The export layer (exports.cpp, built into
// the shared library only) forwards to these.
#ifndef QVAPKG_INTERFACE_HOST_INTERFACE_H_
#define QVAPKG_INTERFACE_HOST_INTERFACE_H_

#include <cstdint>

#include "qvapkg/qvapkg.h"

namespace qvapkg {

// The process's one interface record, version 3.
qvapkg_interface_* GetTessleInterface();

// Tests the seven required pointers, then answers the request.  Any number
// of threads may call it at once.  Never lets an exception out.
bool OpenUrl(const char* key, const char* path, const char* query,
             std::uint8_t** data, std::int32_t* len, char** mime,
             std::int32_t* mime_len, std::int32_t* status);

// Releases a buffer that OpenUrl handed out; null is ignored.
void FreeApkData(void* buffer);

}  // namespace qvapkg

#endif  // QVAPKG_INTERFACE_HOST_INTERFACE_H_
