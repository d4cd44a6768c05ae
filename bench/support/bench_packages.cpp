/*
 * Builds synthetic packages on disk for the benchmarks, inside a data folder that XDG_DATA_HOME is
 * pointed at first. Installing goes in two passes: the sizes of the entries give the layout and
 * its head, then the contents follow the head in the same order. The folder is chosen once per
 * process and shared with child processes through the environment.
 */
#include "support/bench_packages.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "interface/package_path.h"
#include "rules/package_layout.h"

namespace qvapkg::bench {
namespace {

// Non-empty text decides the size; otherwise the entry is filler of the size given.
std::size_t SizeOf(const BenchEntry& entry) {
  return entry.text.empty() ? entry.size : entry.text.size();
}

}  // namespace

std::vector<BenchEntry> SizedEntries(std::size_t count, std::size_t bytes) {
  std::vector<BenchEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    // The remainder goes to the first entries, so the sizes add up exactly: 10 bytes over 4
    // entries give 3, 3, 2, 2.
    const std::size_t size = bytes / count + (i < bytes % count ? 1 : 0);
    entries.push_back({"/pages/p" + std::to_string(i) + "/index.js", "", size});
  }
  return entries;
}

void UseTemporaryAppDataFolder() {
  static const bool done = [] {
    // Returning here skips the exit handler below, so an inherited folder is not deleted.
    if (std::getenv("QVAPKG_BENCH_APP_DATA") != nullptr) {
      setenv("XDG_DATA_HOME", std::getenv("QVAPKG_BENCH_APP_DATA"), 1);
      return true;
    }
    std::string folder =
        (std::filesystem::temp_directory_path() / "qvapkg-bench-XXXXXX")
            .string();
    if (mkdtemp(folder.data()) == nullptr) {
      throw std::runtime_error("cannot create a temporary folder");
    }
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    // Child processes find the same folder and leave it to the parent.
    setenv("QVAPKG_BENCH_APP_DATA", folder.c_str(), 1);
    // A handler for atexit cannot capture, so it reads the folder's name back from the
    // environment.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(std::getenv("QVAPKG_BENCH_APP_DATA"),
                                  ignored);
    });
    return true;
  }();
  (void)done;
}

std::size_t InstallPackage(const std::string& key,
                           const std::vector<BenchEntry>& entries) {
  UseTemporaryAppDataFolder();
  std::vector<EntryShape> shapes;
  shapes.reserve(entries.size());
  for (const BenchEntry& entry : entries) shapes.push_back({entry.name, SizeOf(entry)});
  PackageLayout layout;
  std::string error;
  if (!PlanPackageLayout(shapes, layout, error)) throw std::length_error(error);

  std::filesystem::create_directories(std::filesystem::path(NativePackageDirectory()));
  std::ofstream out(std::filesystem::path(NativePackageDirectory()) / key, std::ios::binary);
  out.write(reinterpret_cast<const char*>(layout.head.data()),
            static_cast<std::streamsize>(layout.head.size()));
  // The fixed seed gives equal entries equal bytes in every run.
  std::mt19937 random(7);
  std::string chunk;
  for (const BenchEntry& entry : entries) {
    if (!entry.text.empty()) {
      out << entry.text;
      continue;
    }
    // Written in pieces of at most 1 MB, so a large entry is never held whole.
    for (std::size_t left = entry.size; left > 0;) {
      const std::size_t now = std::min<std::size_t>(left, 1 << 20);
      chunk.resize(now);
      for (char& c : chunk) c = static_cast<char>('a' + random() % 26);
      out << chunk;
      left -= now;
    }
  }
  // Closing flushes, so the check after it also catches late write errors.
  out.close();
  if (!out) throw std::runtime_error("cannot write the package " + key);
  return static_cast<std::size_t>(layout.total_size);
}

void RemovePackage(const std::string& key) {
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(NativePackageDirectory()) / key, ignored);
}

std::string PackagePathOf(const std::string& key) {
  UseTemporaryAppDataFolder();
  return ResolvePackagePath(key.c_str());
}

}  // namespace qvapkg::bench
