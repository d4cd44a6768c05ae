// A file of the process's own that no path names, which a server writes the
// answers it keeps into once and sends to any number of clients from: the
// system moves the file's pages to the socket, with no copy of the bytes in
// the process per client and none held for a client that reads slowly.
#ifndef QVAPKG_TOOLS_PLATFORM_KEPT_FILE_H_
#define QVAPKG_TOOLS_PLATFORM_KEPT_FILE_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace qvapkg::tool {

class KeptFile {
 public:
  // A new empty file in folder, made for this process alone and gone when
  // it is closed (or the process ends); nullptr when none can be made, and
  // then the caller keeps the bytes in memory.  On Linux a folder whose
  // file system makes no such file gets an anonymous memory file instead.
  static std::unique_ptr<KeptFile> Make(const std::filesystem::path& folder);
  ~KeptFile();
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;

  // Writes bytes at offset; false when they do not all fit (the system's
  // memory or disk is full).  Writers of different ranges may write at once.
  bool Write(std::uint64_t offset, std::string_view bytes) const;

#if defined(_WIN32)
  // Starts sending head, then count bytes of the file from offset, on a
  // socket opened for overlapped I/O; overlapped (an OVERLAPPED, which
  // this fills in) reports the completion through the socket's completion
  // port.  0 when the send started, else the system's error code, and
  // then no completion comes.
  unsigned long StartSend(std::uintptr_t socket, std::string_view head, std::uint64_t offset,
                          std::uint32_t count, void* overlapped) const;
#else
  enum class Sent { kAll, kWouldBlock, kFailed };
  // Sends to a socket in non-blocking mode as much as it takes now of head,
  // then of the file's bytes from offset to end, advancing head and offset
  // past what went.  kWouldBlock when the socket takes no more for now;
  // kFailed when the client went away (or the file is shorter than end).
  Sent SendTo(std::uintptr_t socket, std::string_view& head, std::uint64_t& offset,
              std::uint64_t end) const;
#endif

 private:
  explicit KeptFile(std::uintptr_t handle) : handle_(handle) {}
  // A descriptor on Linux, a HANDLE on Windows.
  std::uintptr_t handle_;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_PLATFORM_KEPT_FILE_H_
