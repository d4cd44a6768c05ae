// AppPackage::Load: reads a package file and prepares it for serving.
#include <algorithm>
#include <cstring>
#include <memory>

#include "config/app_config.h"
#include "package/app_package.h"
#include "package/package_parser.h"
#include "pages/page_frame.h"
#include "platform/platform.h"
#include "router/router.h"

namespace qvapkg {
namespace {

// The package file, read where the parser asks: the index into a prefix
// buffer that grows as the walk needs it, then every content straight into
// its entry (small ones through a window, so that a run of small files
// costs one read per window).  The file is never held whole beside its
// entries.
class FileSource final : public PackageSource {
 public:
  FileSource(platform::OpenFile* file, std::uint32_t size)
      : file_(file), size_(size) {}

  std::span<const std::uint8_t> Prefix(std::uint64_t count) override {
    if (count > prefix_.size()) {
      // At least doubling keeps the reads of a long index linear in total.
      const std::uint64_t grown = std::min<std::uint64_t>(
          size_, std::max<std::uint64_t>({count, 2 * prefix_.size(),
                                          kWindowSize}));
      const std::size_t had = prefix_.size();
      prefix_.resize(static_cast<std::size_t>(grown));
      if (!platform::ReadFileAt(file_, had, prefix_.data() + had,
                                prefix_.size() - had)) {
        prefix_.clear();
        return {};
      }
    }
    return prefix_;
  }

  bool ReadEntry(std::uint64_t offset, std::size_t count,
                 Bytes& out) override {
    if (!prefix_.empty()) {
      // The index is no longer needed once contents are read.
      Bytes().swap(prefix_);
    }
    if (count == 0) {
      out.clear();
      return true;
    }
    if (count >= kWindowSize) {
      out.resize(count);
      return platform::ReadFileAt(file_, offset, out.data(), count);
    }
    if (offset < window_start_ ||
        offset + count > window_start_ + window_.size()) {
      const std::size_t length = static_cast<std::size_t>(
          std::min<std::uint64_t>(kWindowSize, size_ - offset));
      window_.resize(length);
      window_start_ = offset;
      if (!platform::ReadFileAt(file_, offset, window_.data(), length)) {
        window_.clear();
        return false;
      }
    }
    const std::uint8_t* bytes = window_.data() + (offset - window_start_);
    out.assign(bytes, bytes + count);
    return true;
  }

 private:
  static constexpr std::size_t kWindowSize = 64 * 1024;

  platform::OpenFile* file_;
  std::uint64_t size_;
  Bytes prefix_;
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
  page_frame = {};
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
  page_frame = ExaminePageFrame(files);
  ReserveStyleCaches(files, config);
  files.Seal();

  loaded = true;
  valid = true;
  closed = false;
  loading = false;
  return true;
}

}  // namespace qvapkg
