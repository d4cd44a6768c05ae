// The shared library as a host sees it: loaded once for the test program,
// and asked for one request path of an installed package.
#ifndef QVAPKG_TESTS_TOOLS_LIBRARY_ANSWER_H_
#define QVAPKG_TESTS_TOOLS_LIBRARY_ANSWER_H_

#include <cstdint>
#include <string>

#include "library_client/library_loader.h"

namespace qvapkg::testing {

// The library built with the tool, loaded on first use; throws when it
// cannot be loaded, which fails the test that asked.
tool::QvapkgLibrary& LoadedLibrary();

struct LibraryAnswer {
  bool found = false;  // what OpenUrl returned
  std::int32_t status = -1;
  std::string mime;
  std::string body;
};

// What OpenUrl answers for path, with no query, in the package of key.
LibraryAnswer AskLibrary(const std::string& key, const std::string& path);

}  // namespace qvapkg::testing

#endif  // QVAPKG_TESTS_TOOLS_LIBRARY_ANSWER_H_
