// An output file (a package, an extracted entry) written under a temporary
// name in its own folder and renamed into place when complete: a reader
// sees the earlier file or the whole new one, never a part, and a failure
// leaves the earlier file as it was.
#ifndef QVAPKG_TOOLS_OUTPUT_FILE_H_
#define QVAPKG_TOOLS_OUTPUT_FILE_H_

#include <cstddef>
#include <filesystem>
#include <string>

#include "exclusive_file.h"

namespace qvapkg::tool {

// False, with a reason naming output, when output is something that must
// not be replaced: a link, a folder, a FIFO, a device or a socket.  Nothing
// there, or a regular file, may be written (the file is replaced whole).
bool CheckOutputPath(const std::filesystem::path& output, std::string& error);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless Commit put it in place.
  ~OutputFile();

  // Checks output (see CheckOutputPath) and creates a temporary file of a
  // new name beside it, exclusively: nothing that exists there, a link
  // least of all, is opened or truncated.
  bool Open(const std::filesystem::path& output, std::string& error);

  bool Write(const char* data, std::size_t size, std::string& error);

  // Closes the temporary file and renames it to the output, replacing a
  // regular file there.  After a failure the temporary file is gone.
  bool Commit(std::string& error);

  // The same, but only while nothing is at the output: taken tells that
  // something was, which then stays as it is.
  bool CommitWithoutReplacing(bool& taken, std::string& error);

  const std::filesystem::path& temporary_path() const { return temporary_; }

 private:
  void Discard();

  std::filesystem::path output_;
  std::filesystem::path temporary_;
  ExclusiveFile file_;
  bool committed_ = false;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_OUTPUT_FILE_H_
