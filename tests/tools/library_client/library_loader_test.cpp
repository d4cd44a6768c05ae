#include "library_client/library_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qvapkg::tool {
namespace {

namespace fs = std::filesystem;

bool IsBelow(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

TEST(LibraryLoaderTest, AGivenLibraryIsTheOnlyPlaceTried) {
  const auto candidates = LibraryCandidatesFor("/x/libother.so", "/opt/q/bin/qvapkg");
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0], fs::path("/x/libother.so"));
}

// An installed tool loads the library installed with it, even while the
// build tree it came from still holds a library of its own.
TEST(LibraryLoaderTest, TheInstalledPlacesComeBeforeTheBuildTree) {
  const fs::path prefix = "/opt/q";
  const auto candidates = LibraryCandidatesFor({}, prefix / "bin" / "qvapkg");
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0].parent_path(), prefix / "bin");
  EXPECT_TRUE(IsBelow(candidates[1], prefix)) << candidates[1];
  EXPECT_FALSE(IsBelow(candidates[1], prefix / "bin")) << candidates[1];
  EXPECT_EQ(candidates[1].filename(), candidates[0].filename());
  EXPECT_FALSE(IsBelow(candidates[2], prefix)) << candidates[2];
}

TEST(LibraryLoaderTest, WithoutTheProgramsPathOnlyTheBuildTreeIsTried) {
  EXPECT_EQ(LibraryCandidatesFor({}, {}).size(), 1u);
}

}  // namespace
}  // namespace qvapkg::tool
