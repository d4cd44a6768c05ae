// The library's whole exported surface: three functions with C linkage.
#include "interface/host_interface.h"

extern "C" {

QVAPKG_API qvapkg_interface_* GetTessleInterface(void) {
  return qvapkg::GetTessleInterface();
}

QVAPKG_API bool OpenUrl(const char* key, const char* path, const char* query,
                        uint8_t** data, int32_t* len, char** mime,
                        int32_t* mime_len, int32_t* status) {
  return qvapkg::OpenUrl(key, path, query, data, len, mime, mime_len, status);
}

QVAPKG_API void FreeApkData(void* buffer) { qvapkg::FreeApkData(buffer); }

}  // extern "C"
