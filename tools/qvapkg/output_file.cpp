/*
 * Writes an output under a random temporary name in the same folder and renames it into place at
 * the end. Open creates the temporary file, Write appends to it, and one of the two commits closes
 * and renames it. Discard is the shared way out: Open, the failing paths of both commits and the
 * destructor call it. It goes by temporary_ and committed_ to tell whether a file is left to
 * remove.
 */
#include "output_file.h"

#include <random>
#include <system_error>

#include "package_writer.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;
namespace {

std::string Quoted(const fs::path& path) { return "\"" + PathBytes(path) + "\""; }

// A leading "." keeps the compiler, and most tools that list a folder, from
// taking the file for one of the user's own.  The name is short whatever
// the output's, which may be as long as the file system allows.
fs::path TemporaryNameBeside(const fs::path& output, std::mt19937_64& random) {
  // The low 48 bits become 12 digits, lowest first: bits ending in 0x2f start the name with "f2".
  // The whole name is 28 characters.
  static const char kHex[] = "0123456789abcdef";
  std::string name = ".qvapkg-";
  std::uint64_t bits = random();
  for (int i = 0; i < 12; ++i, bits >>= 4) name += kHex[bits & 15];
  name += ".partial";
  return output.parent_path() / name;
}

}  // namespace

bool CheckOutputPath(const fs::path& output, std::string& error) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(output, ec);
  // A missing output is no error: its status is neither a link nor an existing file, so both
  // checks below let it through.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    error = Quoted(output) + ": " + ec.message();
    return false;
  }
  if (fs::is_symlink(status)) {
    error = Quoted(output) + " is a link; give the path of a regular file, "
            "which is replaced whole, or of nothing yet";
    return false;
  }
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    error = Quoted(output) + " exists and is not a regular file (" +
            (fs::is_directory(status) ? "a folder" : "a FIFO, device or socket") +
            "); nothing written";
    return false;
  }
  return true;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const fs::path& output, std::string& error) {
  // Drops a file still open from an earlier Open, so one object can serve several outputs in turn.
  Discard();
  if (!CheckOutputPath(output, error)) return false;
  output_ = output;
  std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0; attempt < 64; ++attempt) {
    const fs::path candidate = TemporaryNameBeside(output, random);
    std::string reason;
    switch (CreateExclusiveFile(candidate, file_, reason)) {
      case ExclusiveCreate::kCreated:
        temporary_ = candidate;
        committed_ = false;
        return true;
      case ExclusiveCreate::kExists:
        // This continues the for loop, not the switch, so the next attempt draws a new name.
        continue;
      case ExclusiveCreate::kFailed:
        error = Quoted(output) + ": cannot create a temporary file beside it: " +
                reason;
        return false;
    }
  }
  error = Quoted(output) + ": cannot find a free temporary name beside it";
  return false;
}

bool OutputFile::Write(const char* data, std::size_t size, std::string& error) {
  std::string reason;
  if (WriteExclusiveFile(file_, data, size, reason)) return true;
  error = Quoted(output_) + ": cannot write it: " + reason;
  return false;
}

bool OutputFile::Commit(std::string& error) {
  std::string reason;
  // The close comes first because some file systems report a failed write only then, and such a
  // file must not replace a good one.
  if (!CloseExclusiveFile(file_, reason)) {
    error = Quoted(output_) + ": cannot write it: " + reason;
    Discard();
    return false;
  }
  // Something may have taken the output's place while it was written.
  if (!CheckOutputPath(output_, error)) {
    Discard();
    return false;
  }
  if (!RenameOver(temporary_, output_, reason)) {
    error = Quoted(output_) + ": cannot put it in place: " + reason;
    Discard();
    return false;
  }
  committed_ = true;
  temporary_.clear();
  return true;
}

bool OutputFile::CommitWithoutReplacing(bool& taken, std::string& error) {
  taken = false;
  std::string reason;
  if (!CloseExclusiveFile(file_, reason)) {
    error = Quoted(output_) + ": cannot write it: " + reason;
    Discard();
    return false;
  }
  // No CheckOutputPath is needed here, as this rename refuses whatever is at the output.
  if (!RenameWithoutReplacing(temporary_, output_, taken, reason)) {
    error = Quoted(output_) + (taken ? " exists already" : ": cannot put it in place: " + reason);
    Discard();
    return false;
  }
  committed_ = true;
  temporary_.clear();
  return true;
}

void OutputFile::Discard() {
  std::string ignored;
  // Closed before the removal, since Windows does not delete a file that is open without sharing.
  // A close error no longer matters for content being thrown away.
  CloseExclusiveFile(file_, ignored);
  if (!temporary_.empty() && !committed_) {
    std::error_code ec;
    fs::remove(temporary_, ec);
  }
  temporary_.clear();
}

}  // namespace qvapkg::tool
