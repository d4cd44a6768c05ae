// AppPackage::ServeRequest: one request against one ready package.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "package/app_package.h"
#include "router/router.h"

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

struct Response {
  ResponseBody body;
  std::string mime_type = "text/html";
  std::int32_t code = 200;
  bool result = false;
};

// Routes with the store as the caller holds it; store_write_needed as for
// RouteRequest.
void Route(const char* request_path, Response& response, AppPackage& package,
           bool* store_write_needed) {
  try {
    response.result = RouteRequest(request_path, response.body,
                                   response.mime_type, response.code,
                                   package.files, package.config,
                                   store_write_needed, &package.page_frame);
  } catch (...) {
    // Memory ran out while a page was built: answer as for a path that
    // nothing serves.  None of these assignments allocates.
    response.body.Clear();
    response.mime_type = "text/html";
    response.code = 404;
    response.result = false;
  }
}

// Writes every out-parameter.  The body may borrow from the store, so the
// caller still holds it.
bool HandOut(const Response& response, std::uint8_t** data, std::int32_t* len,
             char** mime, std::int32_t* mime_len, std::int32_t* status) {
  bool result = response.result;
  const std::span<const std::uint8_t> body = response.body.bytes();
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

  const std::string& mime_type = response.mime_type;
  *mime = static_cast<char*>(
      CopyToHost(mime_type.data(), mime_type.size(), true));
  if (*mime == nullptr && !mime_type.empty()) {
    *mime_len = 0;
    result = false;
  } else {
    *mime_len = static_cast<std::int32_t>(mime_type.size());
  }

  *status = response.code;
  return result;
}

}  // namespace

bool AppPackage::ServeRequest(const char* /*request_key*/,
                              const char* request_path, const char* /*query*/,
                              std::uint8_t** data, std::int32_t* len,
                              char** mime, std::int32_t* mime_len,
                              std::int32_t* status) {
  // Almost every request only reads the store, beside any number of
  // others.  One that would write to it (a view page that fills its style
  // cache) makes that write alone and then runs again from the start as a
  // reader: the store only grows, so it then finds what it wrote, and the
  // page, its megabytes of page frame included, is built beside the others.
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      std::shared_lock<ReadMostlyLock> reading(files_lock);
      Response response;
      bool store_write_needed = false;
      Route(request_path, response, *this, &store_write_needed);
      if (!store_write_needed) {
        return HandOut(response, data, len, mime, mime_len, status);
      }
    }
    std::unique_lock<ReadMostlyLock> writing(files_lock);
    try {
      MakeStoreWrites(request_path, files, config);
    } catch (...) {
      break;  // memory ran out: the whole request runs alone below
    }
  }
  // A write that did not take: the request runs with the store to itself,
  // as one lock over every request would have run it.
  std::unique_lock<ReadMostlyLock> writing(files_lock);
  Response response;
  Route(request_path, response, *this, nullptr);
  return HandOut(response, data, len, mime, mime_len, status);
}

}  // namespace qvapkg
