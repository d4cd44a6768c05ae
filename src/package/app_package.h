// One loaded mini-app: its state flags, key, file path, files and
// configuration.  The package registry owns every AppPackage.
#ifndef QVAPKG_PACKAGE_APP_PACKAGE_H_
#define QVAPKG_PACKAGE_APP_PACKAGE_H_

#include <json/value.h>

#include <cstdint>
#include <string>

#include "content/file_store.h"
#include "pages/view_page.h"

namespace qvapkg {

struct AppPackage {
  bool loaded = false;
  bool valid = false;
  bool closed = false;
  bool loading = false;  // stays set when a load fails
  std::string key;
  std::string path;  // canonical path of the package file
  FileStore files;
  Json::Value config;  // null until a load has assembled it
  PageFrameFacts page_frame;  // of the stored page frame, found at load

  AppPackage() = default;
  AppPackage(const AppPackage&) = delete;
  AppPackage& operator=(const AppPackage&) = delete;
  ~AppPackage();

  // Only a ready package answers requests.
  bool ready() const { return loaded && valid && !closed; }

  // Reads and prepares the package file; true when the package is ready.
  // False when the file cannot be opened or read whole.  Content that is not
  // a valid package still loads, with whatever entries the parser kept.
  bool Load(const std::string& package_key, const std::string& package_path);

  // Answers one request through the router and copies the response into
  // fresh malloc'ed buffers.  Writes every out-parameter; the result is true
  // only when the router produced a response and both copies succeeded.
  // Safe to call from several threads at once, and no call waits for
  // another: `files` is sealed at load, and the one write a request makes
  // (a view page's style cache entry) is published without a lock.
  bool ServeRequest(const char* request_key, const char* request_path,
                    const char* query, std::uint8_t** data, std::int32_t* len,
                    char** mime, std::int32_t* mime_len, std::int32_t* status);
};

}  // namespace qvapkg

#endif  // QVAPKG_PACKAGE_APP_PACKAGE_H_
