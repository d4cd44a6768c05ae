// The whole library through OpenUrl: arbitrary package bytes, installed under
// a fresh key per input, and arbitrary request paths.  No exception is caught
// here: one that escapes OpenUrl is a finding.
//
// Input: request paths, each ended by "\n", then an empty line, then the
// package bytes.  Without an empty line in the first 4 KiB the whole input
// is the package and a fixed set of requests, one of each kind, is made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "interface/host_interface.h"
#include "interface/package_path.h"
#include "interface/package_registry.h"

namespace {

constexpr std::size_t kMaxPathBlock = 4096;
constexpr std::size_t kMaxRequests = 16;

const std::vector<std::string> kDefaultRequests = {
    "/",
    "/appservice",
    "/app-service.js",
    "/app-config.json",
    "/app/pages/index/index.qvml",
    "/app/pages/index/index",
    "/css/app.css",
    "/missing",
    "",
};

std::filesystem::path app_data_folder;

std::filesystem::path PackageDirectory() {
  return qvapkg::NativePackageDirectory();
}

void RemoveAppDataFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(app_data_folder, ignored);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// One request; the outputs must be untouched (only on a false result) or a
// complete response.
void Request(const std::string& key, const std::string& path) {
  auto* const untouched_data = reinterpret_cast<std::uint8_t*>(1);
  char* const untouched_mime = reinterpret_cast<char*>(1);
  std::uint8_t* data = untouched_data;
  char* mime = untouched_mime;
  std::int32_t len = -7;
  std::int32_t mime_len = -7;
  std::int32_t status = -7;
  const bool ok = qvapkg::OpenUrl(key.c_str(), path.c_str(), "q=1", &data,
                                  &len, &mime, &mime_len, &status);
  if (status == -7) {
    Check(!ok && data == untouched_data && mime == untouched_mime &&
          len == -7 && mime_len == -7);
    return;
  }
  Check(status == 200 || status == 404);
  Check((data == nullptr) == (len == 0) && len >= 0);
  Check((mime == nullptr) == (mime_len == 0) && mime_len >= 0);
  if (mime != nullptr) {
    Check(std::strlen(mime) == static_cast<std::size_t>(mime_len));
  }
  if (ok) Check(mime != nullptr);
  if (data != nullptr) {
    // Touch every byte so that a short buffer shows.
    volatile std::uint8_t sum = 0;
    for (std::int32_t i = 0; i < len; ++i) sum = sum + data[i];
    (void)sum;
  }
  qvapkg::FreeApkData(data);
  qvapkg::FreeApkData(mime);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "qvapkg-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  app_data_folder = pattern;
  setenv("XDG_DATA_HOME", pattern.c_str(), 1);
  std::atexit(RemoveAppDataFolder);
  std::filesystem::create_directories(PackageDirectory());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  std::vector<std::string> requests;
  std::string_view package = input;
  const std::size_t blank = input.substr(0, kMaxPathBlock).find("\n\n");
  if (!input.empty() && input.front() == '\n') {
    package = input.substr(1);
    requests = kDefaultRequests;
  } else if (blank != std::string_view::npos) {
    std::string_view block = input.substr(0, blank + 1);
    package = input.substr(blank + 2);
    while (!block.empty() && requests.size() < kMaxRequests) {
      const std::size_t end = block.find('\n');
      requests.emplace_back(block.substr(0, end));
      block.remove_prefix(end + 1);
    }
  } else {
    requests = kDefaultRequests;
  }

  static unsigned counter = 0;
  const std::string key = "fuzz-" + std::to_string(counter++);
  const std::filesystem::path file = PackageDirectory() / key;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(package.data(), static_cast<std::streamsize>(package.size()));
    if (!out) std::abort();
  }
  for (const std::string& path : requests) Request(key, path);
  // The same paths again: the second answers come from the loaded package
  // and its style cache.
  for (const std::string& path : requests) Request(key, path);

  // The registry keeps every package for good; drop this one so that memory
  // stays flat over millions of inputs.
  std::filesystem::remove(file);
  qvapkg::PackageRegistry::Instance().packages.erase(key);
  return 0;
}
