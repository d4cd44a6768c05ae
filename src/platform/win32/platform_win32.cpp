// Windows services, called with the flags and buffer sizes that fix the
// library's observable rules: read sharing, 260-byte paths, the ANSI calls.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <new>

#include "platform/platform.h"

namespace qvapkg::platform {
namespace {

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }
  HANDLE get() const { return handle_; }
  void Release() { handle_ = INVALID_HANDLE_VALUE; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

std::atomic<void*> module_handle{nullptr};

}  // namespace

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string CanonicalPath(const std::string& path) {
  char buffer[kMaxPath] = {};
  DWORD length = GetFullPathNameA(path.c_str(), kMaxPath, buffer, nullptr);
  // A result of kMaxPath or more is the size the path would need.
  if (length == 0 || length >= kMaxPath) return {};
  return std::string(buffer, length);
}

std::string NativePath(const std::string& path) { return path; }

std::string LocalAppDataFolder() {
  char buffer[kMaxPath] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr,
                              SHGFP_TYPE_CURRENT, buffer))) {
    return {};
  }
  return std::string(buffer);
}

struct OpenFile {
  HANDLE handle;
};

OpenFile* OpenFileForReading(const std::string& path, std::uint32_t& size) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) return nullptr;
  // A name may also open a pipe or a character device, whose reads can wait
  // forever; only a file on disk is a package.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return nullptr;
  // The format's offsets are 32-bit; a file of 4 GiB or more is refused
  // rather than read as a truncated prefix.
  DWORD high = 0;
  DWORD low = GetFileSize(file.get(), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return nullptr;
  if (high != 0) return nullptr;
  auto* opened = new (std::nothrow) OpenFile{file.get()};
  if (opened == nullptr) return nullptr;
  file.Release();
  size = low;
  return opened;
}

bool ReadFileAt(OpenFile* file, std::uint64_t offset, std::uint8_t* out,
                std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    // A synchronous handle reads at the offset an OVERLAPPED record names.
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const std::size_t left = count - done;
    const DWORD want = left > 0x40000000u ? 0x40000000u
                                          : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!ReadFile(file->handle, out + done, want, &got, &at) || got == 0) {
      return false;
    }
    done += got;
  }
  return true;
}

void CloseFile(OpenFile* file) {
  if (file == nullptr) return;
  CloseHandle(file->handle);
  delete file;
}

void DebugOutput(const char* text) { OutputDebugStringA(text); }

ResourceBytes BuiltinResource(std::uint16_t id) {
  auto module = static_cast<HMODULE>(ModuleHandle());
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), L"BIN");
  if (resource == nullptr) return {};
  DWORD size = SizeofResource(module, resource);
  if (size == 0) return {};
  HGLOBAL loaded = LoadResource(module, resource);
  if (loaded == nullptr) return {};
  const void* data = LockResource(loaded);
  if (data == nullptr) return {};
  return {static_cast<const std::uint8_t*>(data), size};
}

void RecordModuleHandle(void* module) { module_handle.store(module); }

void* ModuleHandle() { return module_handle.load(); }

}  // namespace qvapkg::platform
