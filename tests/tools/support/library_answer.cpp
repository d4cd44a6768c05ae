#include "tools/support/library_answer.h"

#include <stdexcept>

namespace qvapkg::testing {

tool::QvapkgLibrary& LoadedLibrary() {
  static tool::QvapkgLibrary* const library = [] {
    auto* loaded = new tool::QvapkgLibrary;
    std::string error;
    if (!tool::LoadQvapkgLibrary(tool::LibraryCandidates({}), *loaded, error)) {
      delete loaded;
      throw std::runtime_error("cannot load the library: " + error);
    }
    return loaded;
  }();
  return *library;
}

LibraryAnswer AskLibrary(const std::string& key, const std::string& path) {
  tool::QvapkgLibrary& library = LoadedLibrary();
  std::uint8_t* data = nullptr;
  std::int32_t len = 0;
  char* mime = nullptr;
  std::int32_t mime_len = 0;
  LibraryAnswer answer;
  answer.found = library.open_url(key.c_str(), path.c_str(), nullptr, &data, &len, &mime,
                                  &mime_len, &answer.status);
  if (data != nullptr) answer.body.assign(reinterpret_cast<const char*>(data), len);
  if (mime != nullptr) answer.mime.assign(mime, mime_len);
  library.free_apk_data(data);
  library.free_apk_data(mime);
  return answer;
}

}  // namespace qvapkg::testing
