// Package files for the benchmarks, written straight to disk (a 512 MB
// package is never held in memory) into the package directory of a
// temporary app-data folder, so that a benchmark run leaves the user's own
// packages alone.
#ifndef QVAPKG_BENCH_SUPPORT_BENCH_PACKAGES_H_
#define QVAPKG_BENCH_SUPPORT_BENCH_PACKAGES_H_

#include <cstddef>
#include <string>
#include <vector>

namespace qvapkg::bench {

// One entry: its name and either its text, or (text empty) a size filled
// with pseudo-random letters.
struct BenchEntry {
  std::string name;
  std::string text;
  std::size_t size = 0;
};

// `count` entries "/pages/p<i>/index.js" whose contents add up to `bytes`.
std::vector<BenchEntry> SizedEntries(std::size_t count, std::size_t bytes);

// Points the library at a fresh temporary app-data folder, once per process
// and before the library first asks for it.  A child process started by a
// benchmark inherits the folder.
void UseTemporaryAppDataFolder();

// Writes the package of the key (creating the package directory) and returns
// the file's size.
std::size_t InstallPackage(const std::string& key,
                           const std::vector<BenchEntry>& entries);

// Removes the key's package file (the library keeps what it has loaded).
void RemovePackage(const std::string& key);

// The canonical path of the key's package file, as the library resolves it.
std::string PackagePathOf(const std::string& key);

}  // namespace qvapkg::bench

#endif  // QVAPKG_BENCH_SUPPORT_BENCH_PACKAGES_H_
