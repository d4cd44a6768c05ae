/*
 * Converts between texts and the byte stores the router works on, and runs single requests against
 * such stores. BuiltinText and HiddenBuiltinFile share the process-wide ResourceStore, so hiding a
 * file affects every reader of that store until the object is destroyed.
 */
#include "support/routing.h"

#include "content/resource_store.h"
#include "router/router.h"

namespace qvapkg::testing {

FileStore MakeFiles(
    std::initializer_list<std::pair<std::string, std::string>> entries) {
  FileStore files;
  for (const auto& [path, text] : entries) {
    // A path listed twice keeps its last text.
    files[path] = Bytes(text.begin(), text.end());
  }
  return files;
}

std::optional<std::string> StoredText(const FileStore& files,
                                      const std::string& path) {
  const auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  return std::string(it->second.begin(), it->second.end());
}

Routed Route(const std::string& path, FileStore& files,
             const Json::Value& config, const std::string& preset_mime) {
  ResponseBody body;
  Routed routed;
  routed.mime = preset_mime;
  // The MIME string goes in holding the preset, so a preset the router leaves alone shows up in
  // the result.
  routed.ok = RouteRequest(path, body, routed.mime, routed.status, files, config);
  routed.body.assign(body.bytes().begin(), body.bytes().end());
  return routed;
}

std::string BuiltinText(const std::string& path) {
  return StoredText(ResourceStore::Instance().files, path).value_or("");
}

std::string ReplaceAll(std::string text, const std::string& from,
                       const std::string& to) {
  // The search resumes behind the inserted text, so replacing "a" with "aa" ends. An empty from
  // would match forever.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

HiddenBuiltinFile::HiddenBuiltinFile(std::string path) : path_(std::move(path)) {
  FileStore& builtins = ResourceStore::Instance().files;
  if (auto it = builtins.find(path_); it != builtins.end()) {
    // For an unknown path bytes_ stays empty, and the destructor then adds nothing to the store.
    bytes_ = std::move(it->second);
    builtins.erase(it);
  }
}

HiddenBuiltinFile::~HiddenBuiltinFile() {
  if (bytes_) ResourceStore::Instance().files[path_] = std::move(*bytes_);
}

}  // namespace qvapkg::testing
