// One OpenUrl answer, copied out of the library's buffers and released.
#ifndef QVAPKG_TESTS_SUPPORT_RESPONSE_H_
#define QVAPKG_TESTS_SUPPORT_RESPONSE_H_

#include <cstdint>
#include <string>

namespace qvapkg::testing {

struct Response {
  bool ok = false;
  bool body_null = true;
  bool mime_null = true;
  std::string body;
  std::int32_t len = -1;
  std::string mime;
  std::int32_t mime_len = -1;
  std::int32_t status = -1;

  bool operator==(const Response&) const = default;
};

// Calls qvapkg::OpenUrl, checks the buffer invariants (lengths match, the
// MIME buffer ends in a NUL, empty outputs are null) and frees the buffers.
Response Request(const std::string& key, const std::string& path,
                 const char* query = nullptr);

}  // namespace qvapkg::testing

#endif  // QVAPKG_TESTS_SUPPORT_RESPONSE_H_
