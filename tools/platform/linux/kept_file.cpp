#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/kept_file.h"

namespace qvapkg::tool {
namespace {

// sendfile to a client that went away raises SIGPIPE, which would end the
// process; blocked on the threads that send, it leaves only the EPIPE.
void BlockBrokenPipeSignal() {
  thread_local bool blocked = false;
  if (blocked) return;
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  blocked = true;
}

// One sendfile moves at most this much, so that one client that reads fast
// gives the others of its thread their turn.
constexpr std::size_t kSendSlice = 4 << 20;

}  // namespace

std::unique_ptr<KeptFile> KeptFile::Make(const std::filesystem::path& folder) {
  // A file of a disk's file system, unnamed from the start: its pages go
  // to a socket in batches, where a memory file's are looked up one by one
  // (which, with many connections sending the same pages, costs more than
  // the rest of the send).
  int descriptor = open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) descriptor = memfd_create("qvapkg-kept-answers", MFD_CLOEXEC);
  if (descriptor < 0) return nullptr;
  return std::unique_ptr<KeptFile>(new KeptFile(static_cast<std::uintptr_t>(descriptor)));
}

KeptFile::~KeptFile() { close(static_cast<int>(handle_)); }

bool KeptFile::Write(std::uint64_t offset, std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t written =
        pwrite(static_cast<int>(handle_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

KeptFile::Sent KeptFile::SendTo(std::uintptr_t socket, std::string_view& head,
                                std::uint64_t& offset, std::uint64_t end) const {
  BlockBrokenPipeSignal();
  const int to = static_cast<int>(socket);
  while (!head.empty()) {
    // The head waits for the body's first pages, to leave in one packet.
    const int more = offset < end ? MSG_MORE : 0;
    const ssize_t sent = send(to, head.data(), head.size(), MSG_NOSIGNAL | more);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Sent::kWouldBlock;
    if (sent <= 0) return Sent::kFailed;
    head.remove_prefix(static_cast<std::size_t>(sent));
  }
  if (offset < end) {
    off_t from = static_cast<off_t>(offset);
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, kSendSlice));
    const ssize_t sent = sendfile(to, static_cast<int>(handle_), &from, count);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      return Sent::kWouldBlock;
    }
    if (sent <= 0) return Sent::kFailed;
    offset = static_cast<std::uint64_t>(from);
  }
  return offset < end ? Sent::kWouldBlock : Sent::kAll;
}

}  // namespace qvapkg::tool
