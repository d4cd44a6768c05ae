/*
 * Loads the shared library on the first request, keeps it for the rest of the process and copies
 * each answer into plain strings.
 */
#include "tools/support/library_answer.h"

#include <stdexcept>

namespace qvapkg::testing {

tool::QvapkgLibrary& LoadedLibrary() {
  // A throw leaves the static unset, so the next call tries again; once loaded, the library is
  // never deleted.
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
  const tool::LibraryAnswer asked = LoadedLibrary().Ask(key, path);
  return {asked.found(), asked.status(), std::string(asked.mime()), std::string(asked.body())};
}

}  // namespace qvapkg::testing
