/*
 * Creates a file that must not exist yet, writes it while no one else can open it, closes it and
 * renames it into place. The ExclusiveFile carries the open handle from CreateExclusiveFile
 * through the writes to CloseExclusiveFile, which must come before a rename, as the handle shares
 * no access. Failures leave the system's message in reason.
 */
#include <windows.h>
#include <sddl.h>

#include "platform/win32/last_error.h"
#include "platform/new_file.h"

namespace qvapkg::tool {
namespace {

HANDLE HandleOf(const ExclusiveFile& file) {
  return reinterpret_cast<HANDLE>(file.handle);
}

}  // namespace

NewFileResult CreateExclusiveFile(const std::filesystem::path& path, ExclusiveFile& file,
                                  std::string& reason, FileAccess access) {
  const bool owner_only = access == FileAccess::kOwnerOnly;
  // The descriptor stays null unless owner-only access is asked for; the file then gets the
  // default access, usually inherited from its folder.
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  // A protected list with one entry, full access for the owner, and
  // nothing inherited from the folder.
  if (owner_only && !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                        L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                        &attributes.lpSecurityDescriptor, nullptr)) {
    reason = LastErrorText();
    return NewFileResult::kFailed;
  }
  // CREATE_NEW fails on anything that exists, a reparse point included.
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, owner_only ? &attributes : nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // Freeing the descriptor may replace the last error, so it is saved here and put back for the
  // checks below.
  const DWORD created = GetLastError();
  if (attributes.lpSecurityDescriptor != nullptr) LocalFree(attributes.lpSecurityDescriptor);
  SetLastError(created);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // An existing file is a result of its own, and reason is left as it was.
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
      return NewFileResult::kExists;
    }
    reason = LastErrorText();
    return NewFileResult::kFailed;
  }
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  return NewFileResult::kCreated;
}

bool WriteExclusiveFile(ExclusiveFile& file, const char* data, std::size_t size,
                        std::string& reason) {
  while (size > 0) {
    // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB: 0x50000000
    // bytes are offered as 0x40000000 and then 0x10000000.
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(HandleOf(file), data, chunk, &written, nullptr)) {
      reason = LastErrorText();
      return false;
    }
    // A write that succeeds but takes nothing would repeat forever.
    if (written == 0) {
      reason = "the file system took no bytes";
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool CloseExclusiveFile(ExclusiveFile& file, std::string& reason) {
  if (!file.valid()) return true;
  const HANDLE handle = HandleOf(file);
  // Forgotten before the close, so that a failed close is not repeated on a handle value that may
  // by then belong to something else.
  file.handle = -1;
  if (!CloseHandle(handle)) {
    reason = LastErrorText();
    return false;
  }
  return true;
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                std::string& reason) {
  // Write-through makes the call return only once the move is on disk. Copying is not allowed, so
  // a rename to another volume fails.
  if (!MoveFileExW(from.c_str(), to.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    reason = LastErrorText();
    return false;
  }
  return true;
}

bool RenameWithoutReplacing(const std::filesystem::path& from,
                            const std::filesystem::path& to, bool& taken,
                            std::string& reason) {
  taken = false;
  // Without the replace flag an existing target makes the move fail. taken then tells that case
  // from other failures, though reason is filled in both.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    taken = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
    reason = LastErrorText();
    return false;
  }
  return true;
}

}  // namespace qvapkg::tool
