// Windows services, called with exactly the flags and buffer sizes the
// library has always used: other hosts' expectations depend on them.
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

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
  out.clear();
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) return false;
  // A name may also open a pipe or a character device, whose reads can wait
  // forever; only a file on disk is a package.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  // The format's offsets are 32-bit; a file of 4 GiB or more is refused
  // rather than read as a truncated prefix.
  DWORD high = 0;
  DWORD size = GetFileSize(file.get(), &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  if (high != 0) return false;
  try {
    out.resize(size);
  } catch (const std::bad_alloc&) {
    out = {};
    return false;
  }
  DWORD read = 0;
  BOOL ok = ReadFile(file.get(), out.data(), size, &read, nullptr);
  file.Close();
  if (!ok || read != size) {
    out = {};
    return false;
  }
  return true;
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
