#include "platform/kept_file.h"

namespace qvapkg::tool {

// Answers stay in memory on Windows and go out through the socket's own
// writes; no file is made, so no other member is ever reached.
std::unique_ptr<KeptFile> KeptFile::Make() { return nullptr; }

KeptFile::~KeptFile() = default;

bool KeptFile::Write(std::uint64_t, std::string_view) const { return false; }

KeptFile::Sent KeptFile::SendTo(std::uintptr_t, std::string_view&, std::uint64_t&,
                                std::uint64_t) const {
  return Sent::kFailed;
}

}  // namespace qvapkg::tool
