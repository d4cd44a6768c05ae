#include "interface/package_registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "interface/package_path.h"
#include "support/package_builder.h"
#include "support/package_directory.h"

namespace qvapkg {
namespace {

using testing::BuildPackage;
using testing::InstallPackage;
using testing::PackageDirectory;
using testing::UniqueKey;

PackageRegistry& Registry() { return PackageRegistry::Instance(); }

TEST(PackageRegistryTest, LoadsAPackageOnceAndKeepsKeyAndPath) {
  const std::string key = UniqueKey("once");
  InstallPackage(key, BuildPackage({{"/a.js", "a"}}));
  AppPackage* first = Registry().FindOrLoad(key.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->ready());
  EXPECT_FALSE(first->loading);
  EXPECT_EQ(first->key, key);
  EXPECT_EQ(first->path, ResolvePackagePath(key.c_str()));
  EXPECT_EQ(first->files.count("/a.js"), 1u);

  // The second request must not need the disk.
  std::filesystem::remove(PackageDirectory() / key);
  EXPECT_EQ(Registry().FindOrLoad(key.c_str()), first);
}

TEST(PackageRegistryTest, MissingFileLeavesNoTrace) {
  const std::string key = UniqueKey("later");
  EXPECT_EQ(Registry().FindOrLoad(key.c_str()), nullptr);
  EXPECT_EQ(Registry().packages.count(key), 0u);
  InstallPackage(key, BuildPackage({}));
  EXPECT_NE(Registry().FindOrLoad(key.c_str()), nullptr);
}

TEST(PackageRegistryTest, KeysThatCanonicaliseAlikeAreSeparateEntries) {
  const std::string key = UniqueKey("twin");
  InstallPackage(key, BuildPackage({}));
  const std::string dotted = "./" + key;
  AppPackage* plain = Registry().FindOrLoad(key.c_str());
  AppPackage* other = Registry().FindOrLoad(dotted.c_str());
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(plain, other);
  EXPECT_EQ(plain->path, other->path);
}

TEST(PackageRegistryTest, UnreadableFileIsRefusedForGood) {
  // A directory passes the existence test but cannot be read, like a file
  // held open by a writer.
  const std::string key = UniqueKey("unreadable");
  std::filesystem::create_directories(PackageDirectory() / key);
  EXPECT_EQ(Registry().FindOrLoad(key.c_str()), nullptr);
  ASSERT_EQ(Registry().packages.count(key), 1u);
  EXPECT_EQ(Registry().packages.at(key), nullptr);

  std::filesystem::remove(PackageDirectory() / key);
  InstallPackage(key, BuildPackage({}));
  EXPECT_EQ(Registry().FindOrLoad(key.c_str()), nullptr);
}

TEST(PackageRegistryTest, ContentThatIsNoPackageStillLoads) {
  const std::string key = UniqueKey("garbage");
  InstallPackage(key, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'c', 'k', 'a',
                       'g', 'e', '!', '!', '!', '!', '!', '!', '!'});
  AppPackage* package = Registry().FindOrLoad(key.c_str());
  ASSERT_NE(package, nullptr);
  EXPECT_TRUE(package->ready());
}

TEST(PackageRegistryTest, EscapingAndNullKeysAreNotRecorded) {
  const std::size_t before = Registry().packages.size();
  EXPECT_EQ(Registry().FindOrLoad(nullptr), nullptr);
  EXPECT_EQ(Registry().FindOrLoad("../escape"), nullptr);
  EXPECT_EQ(Registry().packages.size(), before);
}

TEST(PackageRegistryTest, HandleRequestWritesNothingWithoutAPackage) {
  std::uint8_t* data = reinterpret_cast<std::uint8_t*>(1);
  std::int32_t len = -7;
  char* mime = reinterpret_cast<char*>(2);
  std::int32_t mime_len = -8;
  std::int32_t status = -9;
  EXPECT_FALSE(Registry().HandleRequest("no-such-key", "/", nullptr, &data,
                                        &len, &mime, &mime_len, &status));
  EXPECT_EQ(data, reinterpret_cast<std::uint8_t*>(1));
  EXPECT_EQ(len, -7);
  EXPECT_EQ(mime, reinterpret_cast<char*>(2));
  EXPECT_EQ(mime_len, -8);
  EXPECT_EQ(status, -9);
}

TEST(AppPackageTest, FailedLoadLeavesLoadingSetAndTheStoreEmpty) {
  AppPackage package;
  EXPECT_FALSE(package.Load("k", "\\no\\such\\file"));
  EXPECT_TRUE(package.loading);
  EXPECT_FALSE(package.loaded);
  EXPECT_FALSE(package.valid);
  EXPECT_FALSE(package.closed);
  EXPECT_FALSE(package.ready());
  EXPECT_EQ(package.key, "k");
  EXPECT_EQ(package.path, "\\no\\such\\file");
  EXPECT_TRUE(package.files.empty());
}

}  // namespace
}  // namespace qvapkg
