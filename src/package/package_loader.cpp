// AppPackage::Load: reads a package file and prepares it for serving.
#include <algorithm>
#include <cstring>
#include <memory>

#include "config/app_config.h"
#include "package/app_package.h"
#include "package/package_parser.h"
#include "pages/page_frame.h"
#include "platform/platform.h"

namespace qvapkg {
namespace {

// The package file, read where the parser asks: the index through a small
// window (its fields are a few bytes each), and every content of a window's
// size or more straight into the entry's own buffer.  The file is never held
// whole beside its entries.
class FileSource final : public PackageSource {
 public:
  explicit FileSource(platform::OpenFile* file, std::uint32_t size)
      : file_(file), size_(size) {}

  bool Read(std::uint64_t offset, std::uint8_t* out,
            std::size_t count) override {
    if (count == 0) return true;
    if (count >= kWindowSize) {
      return platform::ReadFileAt(file_, offset, out, count);
    }
    const std::uint8_t* bytes = Window(offset, count);
    if (bytes == nullptr) return false;
    std::memcpy(out, bytes, count);
    return true;
  }

  bool ReadEntry(std::uint64_t offset, std::size_t count,
                 Bytes& out) override {
    if (count == 0) {
      out.clear();
      return true;
    }
    if (count >= kWindowSize) return PackageSource::ReadEntry(offset, count, out);
    const std::uint8_t* bytes = Window(offset, count);
    if (bytes == nullptr) return false;
    out.assign(bytes, bytes + count);
    return true;
  }

 private:
  static constexpr std::size_t kWindowSize = 64 * 1024;

  // The bytes of a range shorter than the window, read into it when it
  // does not hold them yet; null when that read fails.
  const std::uint8_t* Window(std::uint64_t offset, std::size_t count) {
    if (offset < window_start_ ||
        offset + count > window_start_ + window_.size()) {
      if (!Refill(offset)) return nullptr;
    }
    return window_.data() + (offset - window_start_);
  }

  bool Refill(std::uint64_t offset) {
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>(kWindowSize, size_ - offset));
    window_.resize(count);
    window_start_ = offset;
    if (platform::ReadFileAt(file_, offset, window_.data(), count)) {
      return true;
    }
    window_.clear();
    return false;
  }

  platform::OpenFile* file_;
  std::uint64_t size_;
  Bytes window_;
  std::uint64_t window_start_ = 0;
};

struct FileCloser {
  void operator()(platform::OpenFile* file) const { platform::CloseFile(file); }
};

}  // namespace

AppPackage::~AppPackage() {
  closed = true;
  loaded = false;
  valid = false;
  files.clear();
  config = Json::Value();
  path.clear();
  key.clear();
}

bool AppPackage::Load(const std::string& package_key,
                      const std::string& package_path) {
  loaded = false;
  valid = false;
  closed = false;
  loading = true;
  files.clear();
  key = package_key;
  path = package_path;

  {
    std::uint32_t size = 0;
    std::unique_ptr<platform::OpenFile, FileCloser> file(
        platform::OpenFileForReading(path, size));
    if (file == nullptr) return false;
    FileSource source(file.get(), size);
    // A short read fails the load as a failed whole-file read would.
    if (!ParsePackage(source, size, files)) return false;
  }
  config = Json::Value();
  AssembleAppConfig(config, files);

  AssemblePageFrame(files);

  loaded = true;
  valid = true;
  closed = false;
  loading = false;
  return true;
}

}  // namespace qvapkg
