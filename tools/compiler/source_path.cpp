/*
 * Resolves a name on a stack of folder names: the naming file's folders first, unless the name
 * starts at the root, then each part of the name pushed or popped.
 */
#include "compiler/source_path.h"

#include <vector>

namespace qvapkg::compiler {

bool ResolveSourcePath(const std::string& from_file, const std::string& name,
                       std::string& path) {
  std::vector<std::string> parts;
  if (name.empty() || name[0] != '/') {
    std::size_t start = 0;
    for (std::size_t slash = from_file.find('/'); slash != std::string::npos;
         slash = from_file.find('/', start)) {
      // Only parts followed by a slash are taken, which leaves out the file's own name. From
      // "pages/a/a.qvml", "../b/c" gives "pages/b/c".
      parts.push_back(from_file.substr(start, slash - start));
      start = slash + 1;
    }
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    const std::string part = name.substr(start, slash - start);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  if (parts.empty()) return false;
  // Written only after every check, so a failure leaves path unchanged.
  path.clear();
  for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
  return true;
}

}  // namespace qvapkg::compiler
