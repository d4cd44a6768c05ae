// Writes package files: the 18-byte big-endian header (0xBE, edition, index
// length, contents length, 0xED, entry count), the index (name length, name,
// content offset, content length per entry) and the contents end to end.
// The same layout serves entries held in memory (a compiled app) and a
// folder packed as it is, whose files are copied without being read whole.
#ifndef QVAPKG_TOOLS_PACKAGE_WRITER_H_
#define QVAPKG_TOOLS_PACKAGE_WRITER_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qvapkg::tool {

// Values written into the header fields the parser does not check.
inline constexpr std::uint32_t kPackageEdition = 1;

// Entry name ("/app-config.json") to content, written in byte order of names.
using PackageEntries = std::map<std::string, std::string>;

// Header and index for these entries followed by their contents.  False,
// with a reason, when they would not fit the format (see PlanPackageLayout).
bool SerializePackage(const PackageEntries& entries,
                      std::vector<std::uint8_t>& out, std::string& error);

// Writes the entries as the package output, through a temporary file beside
// it that is renamed into place only when complete: a failure leaves no
// partial output and an existing output untouched.
bool WritePackageFile(const std::filesystem::path& output,
                      const PackageEntries& entries, std::string& error);

struct PackageSource {
  std::string name;             // the entry name, "/" + relative path
  std::filesystem::path file;   // where its content is read from
  std::uint64_t size = 0;
};

// Every regular file below dir, sorted by name.  Links are followed when
// they lead to a place inside dir; a link that leads outside it, nowhere, or
// into a loop is an error, as is a folder that cannot be listed.  Other
// kinds of file (sockets, devices) are left out with a note in skipped.  A
// file equivalent to exclude (the output of an earlier run) is left out.
bool CollectPackageSources(const std::filesystem::path& dir,
                           const std::filesystem::path& exclude,
                           std::vector<PackageSource>& sources,
                           std::vector<std::string>& skipped,
                           std::string& error);

// What the index says of one entry; its content is written after the index.
struct EntryShape {
  std::string_view name;
  std::uint64_t size = 0;
};

// Header and index for the entries in their order, content offsets counted
// from the start of the package.  False, with a reason, when the package
// would not fit the format's 32-bit fields: more than 2^32 - 1 entries, a
// name or a total size of 2^32 bytes or more.
struct PackageLayout {
  std::vector<std::uint8_t> head;  // header and index, ready to write
  std::uint64_t total_size = 0;
};
bool PlanPackageLayout(const std::vector<EntryShape>& entries,
                       PackageLayout& layout, std::string& error);

// Packs dir into output, written like WritePackageFile's.
bool WritePackage(const std::filesystem::path& dir,
                  const std::filesystem::path& output,
                  std::vector<std::string>& skipped, std::string& error);

// Raw bytes of a path, for entry names and messages; the same on every
// system (UTF-8 on Windows).
std::string PathBytes(const std::filesystem::path& path);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PACKAGE_WRITER_H_
