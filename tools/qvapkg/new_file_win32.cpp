/*
 * Creates a file that must not exist yet and writes all its bytes to it, on request with access
 * for its owner alone. That access list is passed to the creating call itself, so the file never
 * exists without it. A taken name comes back as kExists with error untouched; the other failures
 * fill error, and a failed write removes the file again.
 */
#include <windows.h>
#include <sddl.h>

#include <algorithm>

#include "new_file.h"
#include "package_writer.h"

namespace qvapkg::tool {
namespace {

std::string LastErrorText() {
  return "Windows error " + std::to_string(GetLastError());
}

}  // namespace

NewFileResult CreateNewFile(const std::filesystem::path& path, std::string_view bytes,
                            FileAccess access, std::string& error) {
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (access == FileAccess::kOwnerOnly) {
    // A protected list with one entry: full access for the owner, nothing
    // inherited from the folder.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor, nullptr)) {
      error = "\"" + PathBytes(path) + "\": cannot prepare owner-only access: " +
              LastErrorText();
      return NewFileResult::kFailed;
    }
    attributes.lpSecurityDescriptor = descriptor;
  }
  // CREATE_NEW fails on any existing name, links included.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Read at once, because LocalFree below may overwrite the thread's last error.
  const DWORD reason = GetLastError();
  if (descriptor != nullptr) LocalFree(descriptor);
  if (file == INVALID_HANDLE_VALUE) {
    if (reason == ERROR_FILE_EXISTS || reason == ERROR_ALREADY_EXISTS) {
      return NewFileResult::kExists;
    }
    error = "\"" + PathBytes(path) + "\": cannot create it: Windows error " +
            std::to_string(reason);
    return NewFileResult::kFailed;
  }
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    // WriteFile takes a 32-bit count, so a long input goes out in pieces of at most 1 GiB: 2.5 GiB
    // makes writes of 1, 1 and 0.5 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    ok = WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) != 0;
    done += wrote;
  }
  ok = CloseHandle(file) != 0 && ok;
  if (!ok) {
    error = "\"" + PathBytes(path) + "\": cannot write it: " + LastErrorText();
    // Has to follow the close above: the handle was opened without sharing and would block the
    // delete.
    DeleteFileW(path.c_str());
    return NewFileResult::kFailed;
  }
  return NewFileResult::kCreated;
}

}  // namespace qvapkg::tool
