// POSIX stand-in for the Windows services.  Paths arrive and leave in the
// Windows convention ("\" separators, as GetFullPathNameA reports them) and are
// turned into POSIX paths only where a file is touched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>

#include "platform/platform.h"
#include "platform/posix/debug_output_sink.h"
#include "platform/posix/embedded_resources.h"

namespace qvapkg::platform {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string ToPosixPath(const std::string& path) {
  std::string result = path;
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

// Resolves "." and ".." and joins the components of an absolute path with
// "\", as GetFullPathNameA does; ".." at the root stays at the root.
std::string NormaliseAbsolute(const std::string& path) {
  std::vector<std::string> components;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    std::size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > i) {
      std::string component = path.substr(i, end - i);
      if (component == "..") {
        if (!components.empty()) components.pop_back();
      } else if (component != ".") {
        components.push_back(std::move(component));
      }
    }
    i = end;
  }
  std::string result;
  for (const std::string& component : components) {
    result += '\\';
    result += component;
  }
  if (result.empty() || IsSeparator(path.back())) result += '\\';
  return result;
}

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return {};
  buffer.resize(buffer.find('\0'));
  return buffer;
}

std::string AbsoluteFolderFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  void Release() { fd_ = -1; }

 private:
  int fd_;
};

std::mutex& DebugSinkMutex() {
  static std::mutex mutex;
  return mutex;
}
DebugOutputSink debug_sink = nullptr;
void* debug_sink_context = nullptr;

std::atomic<void*> module_handle{nullptr};

}  // namespace

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat info {};
  return stat(ToPosixPath(path).c_str(), &info) == 0;
}

std::string CanonicalPath(const std::string& path) {
  // The ANSI call refuses inputs that do not fit its path buffer either.
  if (path.empty() || path.size() >= kMaxPath) return {};
  std::string absolute = path;
  if (!IsSeparator(path.front())) {
    std::string cwd = CurrentDirectory();
    if (cwd.empty()) return {};
    absolute = cwd + '\\' + path;
  }
  std::string result = NormaliseAbsolute(absolute);
  if (result.size() + 1 > kMaxPath) return {};
  return result;
}

std::string NativePath(const std::string& path) { return ToPosixPath(path); }

std::string LocalAppDataFolder() {
  std::string folder = AbsoluteFolderFromEnvironment("XDG_DATA_HOME");
  if (folder.empty()) {
    std::string home = AbsoluteFolderFromEnvironment("HOME");
    if (home.empty()) return {};
    folder = home + "/.local/share";
  }
  std::string result = NormaliseAbsolute(folder);
  // The shell reports folders without a trailing separator.
  if (result.size() > 1 && result.back() == '\\') result.pop_back();
  return result;
}

struct OpenFile {
  int fd;
};

OpenFile* OpenFileForReading(const std::string& path, std::uint32_t& size) {
  // Opening a FIFO for reading waits for a writer, and a device may never
  // answer; without blocking, the open returns at once and fstat tells a
  // package file from everything else before a byte is read.
  FileDescriptor file(
      open(ToPosixPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return nullptr;
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  if (info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) >
          std::numeric_limits<std::uint32_t>::max()) {
    return nullptr;
  }
  auto* opened = new (std::nothrow) OpenFile{file.get()};
  if (opened == nullptr) return nullptr;
  file.Release();
  size = static_cast<std::uint32_t>(info.st_size);
  return opened;
}

bool ReadFileAt(OpenFile* file, std::uint64_t offset, std::uint8_t* out,
                std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = pread(file->fd, out + done, count - done,
                        static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void CloseFile(OpenFile* file) {
  if (file == nullptr) return;
  close(file->fd);
  delete file;
}

void DebugOutput(const char* text) {
  std::lock_guard<std::mutex> lock(DebugSinkMutex());
  if (debug_sink != nullptr) debug_sink(text, debug_sink_context);
}

void SetDebugOutputSink(DebugOutputSink sink, void* context) {
  std::lock_guard<std::mutex> lock(DebugSinkMutex());
  debug_sink = sink;
  debug_sink_context = context;
}

ResourceBytes BuiltinResource(std::uint16_t id) {
  for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
    const EmbeddedResource& resource = kEmbeddedResources[i];
    if (resource.id == id && resource.size > 0) {
      return {resource.data, resource.size};
    }
  }
  return {};
}

void RecordModuleHandle(void* module) { module_handle.store(module); }

void* ModuleHandle() { return module_handle.load(); }

}  // namespace qvapkg::platform
