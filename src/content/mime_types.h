// The MIME type of a served path, by its extension.
#ifndef QVAPKG_CONTENT_MIME_TYPES_H_
#define QVAPKG_CONTENT_MIME_TYPES_H_

#include <span>
#include <string>
#include <string_view>

namespace qvapkg {

struct MimeTypeEntry {
  std::string_view extension;  // with its ".", as written in paths
  std::string_view mime_type;
};

// Every extension the library knows, once each, sorted by extension.
std::span<const MimeTypeEntry> MimeTypeTable();

// From the last "." anywhere in the path to its end, or "" without a ".".
std::string ExtensionOf(const std::string& path);

// The table's type for the path's extension (exact, case-sensitive match);
// otherwise current, or the extension itself when current is empty.
std::string MimeTypeFor(const std::string& path, const std::string& current);

}  // namespace qvapkg

#endif  // QVAPKG_CONTENT_MIME_TYPES_H_
