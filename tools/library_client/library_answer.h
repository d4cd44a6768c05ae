// One answer of the library to OpenUrl, holding the two buffers the library
// handed out (the body and the MIME type) and releasing each of them once,
// through the library's own FreeApkData, when the answer goes.  The tool
// asks the library only through QvapkgLibrary::Ask, which returns one.
#ifndef QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_ANSWER_H_
#define QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_ANSWER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "qvapkg/qvapkg.h"

namespace qvapkg::tool {

struct QvapkgLibrary;

class LibraryAnswer {
 public:
  LibraryAnswer() = default;
  LibraryAnswer(LibraryAnswer&&) noexcept = default;
  // Frees this answer's buffers before it lets go of the instance that
  // must free them.
  LibraryAnswer& operator=(LibraryAnswer&& other) noexcept {
    if (this == &other) return *this;
    body_.bytes.reset();
    mime_.bytes.reset();
    body_ = std::move(other.body_);
    mime_ = std::move(other.mime_);
    owner_ = std::move(other.owner_);
    found_ = other.found_;
    status_ = other.status_;
    return *this;
  }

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
  friend LibraryAnswer AskInstance(const std::shared_ptr<const QvapkgLibrary>& instance,
                                   const std::string& key, const std::string& request_path,
                                   const std::string& query);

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

  // The instance of the library that handed out the buffers, when it is
  // one of its own (see library_instances.h): declared first, so that it
  // outlives them.
  std::shared_ptr<const void> owner_;
  bool found_ = false;
  std::int32_t status_ = -1;
  Buffer body_;
  Buffer mime_;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_LIBRARY_CLIENT_LIBRARY_ANSWER_H_
