/*
 * Creates files and folders under names nothing else holds, and replaces a file only by renaming a
 * finished one over it. CreateNewFile writes straight to its path, while OutputFile works on a
 * temporary sibling: Open creates it, Write fills it, and one of the two commits closes and
 * renames it. Discard is the common way out of a failed commit, a second Open and the destructor,
 * and removes a temporary file that was not committed.
 */
#include "platform/new_file.h"

#include <random>
#include <system_error>

#include "platform/path_bytes.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;
namespace {

std::uint64_t RandomBits() {
  // One generator per thread needs no lock. Its numbers only make a clash of names unlikely; the
  // exclusive creation that follows settles it.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return random();
}

// A leading "." keeps the compiler, and most tools that list a folder, from
// taking the file for one of the user's own.  The name is short whatever
// the output's, which may be as long as the file system allows.
fs::path TemporaryNameBeside(const fs::path& output) {
  static const char kHex[] = "0123456789abcdef";
  std::string name = ".qvapkg-";
  std::uint64_t bits = RandomBits();
  // Twelve hex digits use the low 48 bits, lowest first: bits ending in 0x2f start the name's
  // random part with "f2".
  for (int i = 0; i < 12; ++i, bits >>= 4) name += kHex[bits & 15];
  name += ".partial";
  return output.parent_path() / name;
}

}  // namespace

NewFileResult CreateNewFile(const fs::path& path, std::string_view bytes, FileAccess access,
                            std::string& error) {
  ExclusiveFile file;
  std::string reason;
  switch (CreateExclusiveFile(path, file, reason, access)) {
    case NewFileResult::kCreated:
      break;
    case NewFileResult::kExists:
      return NewFileResult::kExists;
    case NewFileResult::kFailed:
      error = QuotedPath(path) + ": cannot create it: " + reason;
      return NewFileResult::kFailed;
  }
  const bool written = WriteExclusiveFile(file, bytes.data(), bytes.size(), reason);
  std::string close_reason;
  // The file is closed even after a failed write, and a close may report a failure the write did
  // not; if both fail, the write's reason is the one given.
  const bool closed = CloseExclusiveFile(file, close_reason);
  if (!written || !closed) {
    error = QuotedPath(path) + ": cannot write it: " + (written ? close_reason : reason);
    std::error_code ignored;
    fs::remove(path, ignored);  // ours, and incomplete
    return NewFileResult::kFailed;
  }
  return NewFileResult::kCreated;
}

bool ReplaceWithNewFile(const fs::path& path, std::string_view bytes, std::string& error) {
  OutputFile output;
  return output.Open(path, error) && output.Write(bytes.data(), bytes.size(), error) &&
         output.Commit(error);
}

// For out and the tag old this gives out.old- and a number below 1000000000. The name is free only
// at the moment of the check, so the caller must still create it exclusively. A status that cannot
// be read also ends the loop, which leaves the error to that creation.
fs::path UnusedSiblingName(const fs::path& path, std::string_view tag) {
  std::error_code ec;
  for (;;) {
    fs::path candidate = path;
    candidate += "." + std::string(tag) + "-" + std::to_string(RandomBits() % 1000000000);
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

bool CreateSiblingFolder(const fs::path& path, std::string_view tag, fs::path& folder,
                         std::string& reason) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const fs::path candidate = UnusedSiblingName(path, tag);
    std::error_code ec;
    // create_directory is false when the name exists: the folder is ours.
    if (fs::create_directory(candidate, ec)) {
      folder = candidate;
      return true;
    }
    if (ec) {
      reason = ec.message();
      return false;
    }
  }
  reason = "no free name for a new folder";
  return false;
}

bool CheckOutputPath(const fs::path& output, std::string& error) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(output, ec);
  // A missing output may be reported as an error too, yet it is the ordinary case of a new file.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    error = QuotedPath(output) + ": " + ec.message();
    return false;
  }
  // Links are tested first, because the next check would also refuse one but call it a FIFO,
  // device or socket.
  if (fs::is_symlink(status)) {
    error = QuotedPath(output) + " is a link; give the path of a regular file, "
            "which is replaced whole, or of nothing yet";
    return false;
  }
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    error = QuotedPath(output) + " exists and is not a regular file (" +
            (fs::is_directory(status) ? "a folder" : "a FIFO, device or socket") +
            "); nothing written";
    return false;
  }
  return true;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const fs::path& output, std::string& error) {
  Discard();
  if (!CheckOutputPath(output, error)) return false;
  output_ = output;
  // Only a name already taken leads to another try; any other failure would likely meet the next
  // name too and ends the search.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const fs::path candidate = TemporaryNameBeside(output);
    std::string reason;
    switch (CreateExclusiveFile(candidate, file_, reason, FileAccess::kShared)) {
      case NewFileResult::kCreated:
        temporary_ = candidate;
        committed_ = false;
        return true;
      case NewFileResult::kExists:
        continue;
      case NewFileResult::kFailed:
        error = QuotedPath(output) + ": cannot create a temporary file beside it: " + reason;
        return false;
    }
  }
  error = QuotedPath(output) + ": cannot find a free temporary name beside it";
  return false;
}

bool OutputFile::Write(const char* data, std::size_t size, std::string& error) {
  std::string reason;
  if (WriteExclusiveFile(file_, data, size, reason)) return true;
  error = QuotedPath(output_) + ": cannot write it: " + reason;
  return false;
}

bool OutputFile::Close(std::string& error) {
  std::string reason;
  if (CloseExclusiveFile(file_, reason)) return true;
  error = QuotedPath(output_) + ": cannot write it: " + reason;
  Discard();
  return false;
}

bool OutputFile::Commit(std::string& error) {
  // Closing comes before the rename, so that a write error reported only at the close leaves the
  // earlier file in place.
  if (!Close(error)) return false;
  // Something may have taken the output's place while it was written.
  if (!CheckOutputPath(output_, error)) {
    Discard();
    return false;
  }
  std::string reason;
  if (!RenameOver(temporary_, output_, reason)) {
    error = QuotedPath(output_) + ": cannot put it in place: " + reason;
    Discard();
    return false;
  }
  committed_ = true;
  // The temporary name no longer belongs to this object, so a later Discard must not remove
  // whatever may stand there.
  temporary_.clear();
  return true;
}

bool OutputFile::CommitWithoutReplacing(bool& taken, std::string& error) {
  taken = false;
  if (!Close(error)) return false;
  std::string reason;
  // CheckOutputPath is not called here: the rename itself refuses anything at the output, with no
  // gap between check and rename.
  if (!RenameWithoutReplacing(temporary_, output_, taken, reason)) {
    error = QuotedPath(output_) + (taken ? " exists already" : ": cannot put it in place: " + reason);
    Discard();
    return false;
  }
  committed_ = true;
  temporary_.clear();
  return true;
}

// Runs on an object never opened and again after Close, so CloseExclusiveFile has to accept a file
// that is not open. Errors are dropped, as the callers report their own.
void OutputFile::Discard() {
  std::string ignored;
  CloseExclusiveFile(file_, ignored);
  if (!temporary_.empty() && !committed_) {
    std::error_code ec;
    fs::remove(temporary_, ec);
  }
  temporary_.clear();
}

}  // namespace qvapkg::tool
