/*
 * Makes one OpenUrl call and turns its raw output pointers into a Response that owns its strings.
 * Null outputs are recorded as flags, which keeps them distinct from empty text.
 */
#include "support/response.h"

#include <gtest/gtest.h>

#include <cstring>

#include "interface/host_interface.h"

namespace qvapkg::testing {

Response Request(const std::string& key, const std::string& path,
                 const char* query) {
  std::uint8_t* data = nullptr;
  char* mime = nullptr;
  Response response;
  response.ok = OpenUrl(key.c_str(), path.c_str(), query, &data, &response.len,
                        &mime, &response.mime_len, &response.status);
  response.body_null = data == nullptr;
  response.mime_null = mime == nullptr;
  if (data != nullptr) {
    // The checks are non-fatal, so a mismatch is reported and the buffers below are still freed.
    EXPECT_GT(response.len, 0) << path;
    response.body.assign(reinterpret_cast<const char*>(data),
                         static_cast<std::size_t>(response.len));
  }
  if (mime != nullptr) {
    EXPECT_EQ(std::strlen(mime), static_cast<std::size_t>(response.mime_len))
        << path;
    response.mime.assign(mime, static_cast<std::size_t>(response.mime_len));
  }
  // Freeing must wait until both strings are copied.
  FreeApkData(data);
  FreeApkData(mime);
  return response;
}

}  // namespace qvapkg::testing
