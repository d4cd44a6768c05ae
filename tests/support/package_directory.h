// The package directory of a test process.  The library caches the app-data
// folder on first use, so the test main points it at a fresh temporary
// folder before any test runs; every test then uses keys of its own.
#ifndef QVAPKG_TESTS_SUPPORT_PACKAGE_DIRECTORY_H_
#define QVAPKG_TESTS_SUPPORT_PACKAGE_DIRECTORY_H_

#include <filesystem>
#include <string>

#include "support/package_builder.h"

namespace qvapkg::testing {

// Sets up the process's app-data folder; called once by the test main.
void UseTemporaryAppDataFolder();

// The folder that holds the package files, as a file-system path.
std::filesystem::path PackageDirectory();

// A key no other test of this process uses.
std::string UniqueKey(const std::string& stem);

// Writes the package file of the key.
void InstallPackage(const std::string& key, const PackageBytes& bytes);

}  // namespace qvapkg::testing

#endif  // QVAPKG_TESTS_SUPPORT_PACKAGE_DIRECTORY_H_
