// AppPackage::ServeRequest: one request against one ready package.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "router/router.h"
#include "package/app_package.h"

namespace qvapkg {
namespace {

// Copies size bytes (plus a NUL when terminate is set) into a fresh malloc'ed
// buffer; null when size is 0 or the allocation fails.
void* CopyToHost(const void* bytes, std::size_t size, bool terminate) {
  if (size == 0) return nullptr;
  void* buffer = std::malloc(size + (terminate ? 1 : 0));
  if (buffer == nullptr) return nullptr;
  std::memcpy(buffer, bytes, size);
  if (terminate) static_cast<char*>(buffer)[size] = '\0';
  return buffer;
}

constexpr std::size_t kMaxHostLength = std::numeric_limits<std::int32_t>::max();

}  // namespace

bool AppPackage::ServeRequest(const char* /*request_key*/,
                              const char* request_path, const char* /*query*/,
                              std::uint8_t** data, std::int32_t* len,
                              char** mime, std::int32_t* mime_len,
                              std::int32_t* status) {
  Bytes body;
  std::string mime_type = "text/html";
  std::int32_t code = 200;
  bool result = false;
  try {
    result = RouteRequest(request_path, body, mime_type, code, files, config);
  } catch (...) {
    // Memory ran out while a page was built: answer as for a path that
    // nothing serves.  None of these assignments allocates.
    body = Bytes();
    mime_type = "text/html";
    code = 404;
    result = false;
  }

  // A length that the host's 32-bit fields cannot carry fails like an
  // allocation.
  const bool body_fits = body.size() <= kMaxHostLength;
  *data = body_fits ? static_cast<std::uint8_t*>(
                          CopyToHost(body.data(), body.size(), false))
                    : nullptr;
  if (*data == nullptr && !body.empty()) {
    *len = 0;
    result = false;
  } else {
    *len = static_cast<std::int32_t>(body.size());
  }

  *mime = static_cast<char*>(
      CopyToHost(mime_type.data(), mime_type.size(), true));
  if (*mime == nullptr && !mime_type.empty()) {
    *mime_len = 0;
    result = false;
  } else {
    *mime_len = static_cast<std::int32_t>(mime_type.size());
  }

  *status = code;
  return result;
}

}  // namespace qvapkg
