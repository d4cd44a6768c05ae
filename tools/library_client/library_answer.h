// One answer of the library to OpenUrl, holding the two buffers the library
// handed out (the body and the MIME type) and releasing each of them once,
// through the library's own FreeApkData, when the answer goes.  The tool
// asks the library only through QvapkgLibrary::Ask, which returns one.
#ifndef QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_ANSWER_H_
#define QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_ANSWER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "qvapkg/qvapkg.h"

namespace qvapkg::tool {

class LibraryAnswer {
 public:
  LibraryAnswer() = default;

  // What OpenUrl returned: true when the package holds the path.
  bool found() const { return found_; }
  // The answer's HTTP status, or -1 when the library gave none (the
  // package's file is missing or cannot be read).
  std::int32_t status() const { return status_; }
  // The body and the MIME type, as the library wrote them (no terminator);
  // empty when the library returned none.  Valid while the answer lives.
  std::string_view body() const { return body_.view(); }
  std::string_view mime() const { return mime_.view(); }

 private:
  friend struct QvapkgLibrary;

  // A buffer of the library's, released through the library.
  struct Release {
    FreeApkDataFn free_apk_data;
    void operator()(void* buffer) const { free_apk_data(buffer); }
  };
  struct Buffer {
    std::unique_ptr<void, Release> bytes;
    std::int32_t size = 0;
    std::string_view view() const {
      if (bytes == nullptr || size <= 0) return {};
      return {static_cast<const char*>(bytes.get()), static_cast<std::size_t>(size)};
    }
  };

  bool found_ = false;
  std::int32_t status_ = -1;
  Buffer body_;
  Buffer mime_;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_ANSWER_H_
