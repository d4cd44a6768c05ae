// Writes package files laid out by the rules (rules/package_layout.h), with
// plain entry names only.  The same layout serves entries held in memory (a
// compiled app) and a folder packed as it is, whose files are copied
// without being read whole.
#ifndef QVAPKG_TOOLS_PACKAGE_IO_PACKAGE_WRITER_H_
#define QVAPKG_TOOLS_PACKAGE_IO_PACKAGE_WRITER_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_bytes.h"
#include "rules/package_layout.h"

namespace qvapkg::tool {

// Entry name (kAppConfigEntry) to content, written in byte order of names.
using PackageEntries = std::map<std::string, std::string>;

// Header and index for these entries followed by their contents.  False,
// with a reason, when a name is not plain or they would not fit the format
// (see PlanPackageLayout).
bool SerializePackage(const PackageEntries& entries,
                      std::vector<std::uint8_t>& out, std::string& error);

struct PackageSource {
  std::string name;             // the entry name, "/" + relative path
  std::filesystem::path file;   // where its content is read from
  std::uint64_t size = 0;
};

// A package to write: entries held in memory, and files that are copied in
// while the package is written, never held whole.  No name is in both.
struct PackageContents {
  PackageEntries entries;
  std::vector<PackageSource> files;
  std::size_t size() const { return entries.size() + files.size(); }
};

// Writes the package output through an OutputFile: under a new temporary
// name beside it, renamed into place only when complete, so that a failure
// leaves no partial output and an existing output untouched.  An output
// that is a link or not a regular file is refused before anything is
// written.
bool WritePackageFile(const std::filesystem::path& output,
                      const PackageEntries& entries, std::string& error);
bool WritePackageContents(const std::filesystem::path& output,
                          const PackageContents& contents, std::string& error);

class OutputFile;
// Writes the package into an open output file, which the caller commits.
bool WritePackageInto(OutputFile& out, const PackageContents& contents,
                      std::string& error);

// Copies the file's size bytes into out; false, with a message naming the
// file, when it cannot be read or its size changed.
bool CopyFileInto(OutputFile& out, const PackageSource& source, std::string& error);

// What a walk of a folder leaves out besides what is not a regular file.
struct WalkRules {
  // Files and folders that are the tool's own outputs (a package written
  // into the folder, a package directory below it), whatever their names.
  std::vector<std::filesystem::path> leave_out;
  // Names beginning with "." (editor and version-control files).
  bool skip_hidden = false;
};

// Every regular file below dir, sorted by name.  Links are followed when
// they lead to a place inside dir; a link that leads outside it, nowhere, or
// into a loop is an error, as is a folder that cannot be listed.  Other
// kinds of file (sockets, devices) are left out with a note in skipped, as
// is whatever the rules leave out.
bool CollectPackageSources(const std::filesystem::path& dir,
                           const WalkRules& rules,
                           std::vector<PackageSource>& sources,
                           std::vector<std::string>& skipped,
                           std::string& error);

// The checks on an output path below the folder that is packed into it,
// before anything is written: false, with a reason, when output is one of
// the files below dir that would be packed (anything there but a package,
// which is taken for the output of an earlier run and left out).
bool CheckOutputIsNoInput(const std::filesystem::path& dir,
                          const std::filesystem::path& output,
                          std::string& error);

// The layout of the rules for entries whose names are all plain
// (IsPlainEntryName); false, with a reason, for the first name that is not,
// or when the entries would not fit the format.
bool PlanPackageLayout(const std::vector<EntryShape>& entries,
                       PackageLayout& layout, std::string& error);

// Packs dir into output, written like WritePackageFile's.  The output, when
// it lies below dir, is left out; an output that is one of dir's files is
// refused (see CheckOutputIsNoInput).  names, when given, receives the
// names of the entries written.
bool WritePackage(const std::filesystem::path& dir,
                  const std::filesystem::path& output,
                  std::vector<std::string>& skipped, std::string& error,
                  std::vector<std::string>* names = nullptr);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PACKAGE_IO_PACKAGE_WRITER_H_
