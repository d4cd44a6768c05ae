// Page and routing fixtures: stores built from texts, one RouteRequest
// answer as text, and the built-in files as text.
#ifndef QVAPKG_TESTS_SUPPORT_ROUTING_H_
#define QVAPKG_TESTS_SUPPORT_ROUTING_H_

#include <json/value.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "content/file_store.h"

namespace qvapkg::testing {

// A store holding each (path, text) pair.
FileStore MakeFiles(
    std::initializer_list<std::pair<std::string, std::string>> entries);

// The text stored under path itself (no lookup rule), or nullopt.
std::optional<std::string> StoredText(const FileStore& files,
                                      const std::string& path);

struct Routed {
  bool ok = false;
  std::int32_t status = 0;
  std::string mime;
  std::string body;
};

// RouteRequest with an empty body and the MIME type preset as request
// handling presets it.
Routed Route(const std::string& path, FileStore& files,
             const Json::Value& config = Json::Value(),
             const std::string& preset_mime = "text/html");

// A built-in file as text; empty when there is none.
std::string BuiltinText(const std::string& path);

// Every occurrence of from in text replaced by to.
std::string ReplaceAll(std::string text, const std::string& from,
                       const std::string& to);

// Takes one file out of the process's built-in store for the life of the
// object, to show what happens without it.
class HiddenBuiltinFile {
 public:
  explicit HiddenBuiltinFile(std::string path);
  ~HiddenBuiltinFile();
  HiddenBuiltinFile(const HiddenBuiltinFile&) = delete;
  HiddenBuiltinFile& operator=(const HiddenBuiltinFile&) = delete;

 private:
  std::string path_;
  std::optional<Bytes> bytes_;
};

}  // namespace qvapkg::testing

#endif  // QVAPKG_TESTS_SUPPORT_ROUTING_H_
