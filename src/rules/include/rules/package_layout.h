// Laying out a package (package_format.h): the header and the index for a
// list of entries, their contents following end to end.  The one writer of
// the format: the tool writes its packages through it, the tests and the
// benchmarks their fixtures.
#ifndef QVAPKG_RULES_PACKAGE_LAYOUT_H_
#define QVAPKG_RULES_PACKAGE_LAYOUT_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/package_format.h"

namespace qvapkg {

// What the index says of one entry; its content is written after the index.
struct EntryShape {
  std::string_view name;
  std::uint64_t size = 0;
};

// Header and index for the entries in their order, content offsets counted
// from the start of the package.  Names are taken as they are, any bytes.
// False, with a reason, when the package would not fit the format's 32-bit
// fields: more than 2^32 - 1 entries, a name or a total size of 2^32 bytes
// or more.
struct PackageLayout {
  std::vector<std::uint8_t> head;  // header and index, ready to write
  std::uint64_t total_size = 0;
};
bool PlanPackageLayout(std::span<const EntryShape> entries,
                       PackageLayout& layout, std::string& error);

// One entry whose content is at hand.
struct EntryContent {
  std::string_view name;
  std::string_view content;
};

// The whole package for these entries in their order: the layout followed
// by the contents.  False, with a reason, as PlanPackageLayout.
bool SerializePackage(std::span<const EntryContent> entries,
                      std::vector<std::uint8_t>& out, std::string& error);

}  // namespace qvapkg

#endif  // QVAPKG_RULES_PACKAGE_LAYOUT_H_
