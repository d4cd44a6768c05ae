// Shell-style patterns that pick entries of a package by name, as in
// `qvapkg extract FILE DIR 'pages/*' images`.
#ifndef QVAPKG_TOOLS_PACKAGE_IO_ENTRY_PATTERN_H_
#define QVAPKG_TOOLS_PACKAGE_IO_ENTRY_PATTERN_H_

#include <string_view>

namespace qvapkg::tool {

// True when the pattern matches the entry name, or a folder of it: "*"
// matches any run of bytes but "/", "?" one byte but "/", "[abc]", "[a-z]"
// and "[!a-z]" one byte of a set, and "\" takes the next byte literally.
// A pattern without a leading "/" is read as if it had one; one that
// matches the first components of a name ("images" for "/images/a.png")
// picks everything below them.  Time is at most the product of the two
// lengths.
bool EntryMatches(std::string_view pattern, std::string_view name);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PACKAGE_IO_ENTRY_PATTERN_H_
