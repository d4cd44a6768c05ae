#include <winsock2.h>
#include <mswsock.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/kept_file.h"

namespace qvapkg::tool {
namespace {

HANDLE FileOf(std::uintptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A name no other file of the folder has, with high probability; CREATE_NEW
// refuses the rare one that does.
std::wstring UniqueName() {
  static std::mt19937_64 random{std::random_device{}()};
  static SRWLOCK lock = SRWLOCK_INIT;
  AcquireSRWLockExclusive(&lock);
  const unsigned long long bits = random();
  ReleaseSRWLockExclusive(&lock);
  wchar_t name[64];
  std::swprintf(name, 64, L"qvapkg-kept-%lu-%016llx.tmp", GetCurrentProcessId(), bits);
  return name;
}

}  // namespace

std::unique_ptr<KeptFile> KeptFile::Make(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    // No one else may open it, and it goes when this process closes it or
    // ends however it ends.  CREATE_NEW fails on anything that exists, a
    // link included.
    const HANDLE file = CreateFileW(
        (folder / UniqueName()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      return std::unique_ptr<KeptFile>(new KeptFile(reinterpret_cast<std::uintptr_t>(file)));
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return nullptr;
  }
  return nullptr;
}

KeptFile::~KeptFile() { CloseHandle(FileOf(handle_)); }

bool KeptFile::Write(std::uint64_t offset, std::string_view bytes) const {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
    // Each write names its own offset, so writers of different ranges do
    // not share a file position.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(FileOf(handle_), bytes.data(), chunk, &written, &at) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
    offset += written;
  }
  return true;
}

unsigned long KeptFile::StartSend(std::uintptr_t socket, std::string_view head,
                                  std::uint64_t offset, std::uint32_t count,
                                  void* overlapped) const {
  OVERLAPPED& at = *static_cast<OVERLAPPED*>(overlapped);
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  TRANSMIT_FILE_BUFFERS buffers{const_cast<char*>(head.data()), static_cast<DWORD>(head.size()),
                                nullptr, 0};
  // A count of 0 would send the rest of the file.
  if (count == 0) return ERROR_INVALID_PARAMETER;
  if (TransmitFile(static_cast<SOCKET>(socket), FileOf(handle_), count, 0, &at,
                   head.empty() ? nullptr : &buffers, 0)) {
    return 0;
  }
  const int error = WSAGetLastError();
  return error == WSA_IO_PENDING ? 0 : static_cast<unsigned long>(error);
}

}  // namespace qvapkg::tool
