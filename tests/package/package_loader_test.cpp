// A package file loads into exactly the store, with exactly the diagnostic
// lines, that parsing the same bytes in memory gives, whatever the sizes and
// places of its entries relative to the loader's read window.
#include <gtest/gtest.h>

#include "interface/package_path.h"
#include "package/app_package.h"
#include "package/package_parser.h"
#include "support/debug_capture.h"
#include "support/package_builder.h"
#include "support/package_directory.h"

namespace qvapkg {
namespace {

using testing::BuildPackage;
using testing::ContentLengthOffset;
using testing::ContentOffsetOffset;
using testing::PackageBytes;
using testing::PutBigEndian32;

struct Parsed {
  FileStore files;
  std::vector<std::string> lines;
};

Parsed FromMemory(const PackageBytes& package) {
  Parsed parsed;
  testing::DebugCapture capture;
  ParsePackage(package.data(), static_cast<std::uint32_t>(package.size()),
               parsed.files);
  parsed.lines = capture.texts();
  return parsed;
}

Parsed FromFile(const PackageBytes& package, bool& loaded) {
  const std::string key = testing::UniqueKey("loader");
  testing::InstallPackage(key, package);
  AppPackage app;
  Parsed parsed;
  testing::DebugCapture capture;
  loaded = app.Load(key, ResolvePackagePath(key.c_str()));
  parsed.files = app.files;
  parsed.lines = capture.texts();
  return parsed;
}

PackageBytes WithEntryRange(PackageBytes package, std::size_t entry,
                            std::uint32_t offset, std::uint32_t length) {
  PutBigEndian32(package, ContentOffsetOffset(package, entry), offset);
  PutBigEndian32(package, ContentLengthOffset(package, entry), length);
  return package;
}

TEST(PackageLoaderTest, FileLoadsAsTheSameBytesParseInMemory) {
  const std::string big(200 * 1024, 'b');     // above the read window
  const std::string edge(64 * 1024, 'e');     // exactly the window's size
  const std::string below(64 * 1024 - 1, 'w');
  std::vector<testing::PackageEntry> many;
  for (int i = 0; i < 3000; ++i) {
    // An index longer than the window, so that names and fields straddle
    // its refills.
    many.push_back({"/many/entry-" + std::to_string(i) + ".js",
                    std::string(static_cast<std::size_t>(i % 7), 'm')});
  }
  const PackageBytes two = BuildPackage({{"/a.js", "one"}, {"/b.js", "two"}});
  const struct {
    const char* name;
    PackageBytes package;
  } cases[] = {
      {"small entries", two},
      {"entries around the window size",
       BuildPackage({{"/big", big}, {"/edge", edge}, {"/below", below},
                     {"/tiny", "t"}})},
      {"index longer than the window", BuildPackage(many)},
      {"empty entry at the very end",
       WithEntryRange(two, 1, static_cast<std::uint32_t>(two.size()), 0)},
      {"range over the header", WithEntryRange(two, 0, 0, kPackageHeaderSize)},
      {"range one byte too long",
       WithEntryRange(two, 1, 0, static_cast<std::uint32_t>(two.size() + 1))},
      {"wrong markers", PackageBytes(two.begin() + 1, two.end())},
      {"shorter than a header", PackageBytes(two.begin(), two.begin() + kPackageHeaderSize - 1)},
      {"empty file", PackageBytes()},
  };
  for (const auto& c : cases) {
    bool loaded = false;
    const Parsed file = FromFile(c.package, loaded);
    const Parsed memory = FromMemory(c.package);
    EXPECT_TRUE(loaded) << c.name;
    EXPECT_EQ(file.files, memory.files) << c.name;
    EXPECT_EQ(file.lines, memory.lines) << c.name;
  }
}

}  // namespace
}  // namespace qvapkg
