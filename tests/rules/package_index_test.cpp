#include "rules/package_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/package_builder.h"

namespace qvapkg {
namespace {

using testing::BuildPackage;
using testing::PackageBytes;
using testing::PutBigEndian32;
using Step = PackageIndexWalker::Step;

struct Walk {
  std::vector<std::string> names;
  std::vector<bool> inside;
  Step last = Step::kEntry;
  IndexBreak broken_at = IndexBreak::kNone;
  std::uint64_t most_bytes = 0;  // the longest prefix the walk needed

  bool operator==(const Walk& other) const {
    return names == other.names && inside == other.inside &&
           last == other.last && broken_at == other.broken_at;
  }
};

// Walks the package given whole, or, with by_prefix, given only the bytes
// each step asks for.
Walk WalkIndex(const PackageBytes& package, bool by_prefix) {
  Walk walk;
  PackageHeader header;
  EXPECT_TRUE(ReadPackageHeader(package.data(), package.size(), header));
  PackageIndexWalker walker(header, package.size());
  std::uint64_t available = by_prefix ? kPackageHeaderSize : package.size();
  PackageIndexEntry entry;
  for (;;) {
    const Step step = walker.Next(package.data(), available, entry);
    if (step == Step::kNeedMoreBytes) {
      EXPECT_TRUE(by_prefix);
      EXPECT_GT(walker.needed(), available);
      EXPECT_LE(walker.needed(), package.size());
      available = walker.needed();
      continue;
    }
    walk.last = step;
    if (step != Step::kEntry) break;
    EXPECT_EQ(entry.number, walk.names.size());
    walk.names.emplace_back(entry.name);
    walk.inside.push_back(entry.inside);
  }
  walk.broken_at = walker.broken_at();
  walk.most_bytes = available;
  return walk;
}

TEST(PackageIndexWalkerTest, APrefixGrownOnDemandWalksLikeTheWholePackage) {
  const PackageBytes sound = BuildPackage({{"/a", "1"}, {"/bb", "22"}, {"/c", ""}});
  const struct {
    const char* what;
    std::size_t field;  // offset of a 32-bit field to change, or 0
    std::uint32_t value;
    std::vector<std::string> names;
    Step last;
    IndexBreak broken_at;
  } cases[] = {
      {"sound", 0, 0, {"/a", "/bb", "/c"}, Step::kEnd, IndexBreak::kNone},
      {"fewer entries than the index holds", testing::kFileCountOffset, 2,
       {"/a", "/bb"}, Step::kEnd, IndexBreak::kNone},
      {"no entries", testing::kFileCountOffset, 0, {}, Step::kEnd,
       IndexBreak::kNone},
      {"a name longer than the package",
       testing::NameLengthOffset(sound, 1), 0xFFFFFFFFu, {"/a"}, Step::kBroken,
       IndexBreak::kName},
      {"a name that swallows the rest of the index",
       testing::NameLengthOffset(sound, 2),
       static_cast<std::uint32_t>(sound.size() - testing::NameLengthOffset(sound, 2) - 4 - 7),
       {"/a", "/bb"}, Step::kBroken, IndexBreak::kOffsetAndLength},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackageBytes package = sound;
    if (c.field != 0) PutBigEndian32(package, c.field, c.value);
    const Walk whole = WalkIndex(package, false);
    EXPECT_EQ(whole.names, c.names);
    EXPECT_EQ(whole.last, c.last);
    EXPECT_EQ(whole.broken_at, c.broken_at);
    const Walk by_prefix = WalkIndex(package, true);
    EXPECT_TRUE(by_prefix == whole);
    // The prefix walk never reads the contents after a sound index.
    if (c.last == Step::kEnd && c.field == 0) {
      EXPECT_EQ(by_prefix.most_bytes, sound.size() - 3);
    }
  }
}

TEST(PackageIndexWalkerTest, RangesAreCheckedWithoutWrapAround) {
  PackageBytes package = BuildPackage({{"/a", "1"}, {"/b", "2"}, {"/c", "3"}});
  const auto size = static_cast<std::uint32_t>(package.size());
  PutBigEndian32(package, testing::ContentOffsetOffset(package, 0), size);
  PutBigEndian32(package, testing::ContentLengthOffset(package, 0), 0);
  PutBigEndian32(package, testing::ContentOffsetOffset(package, 1), 0xFFFFFFF0u);
  PutBigEndian32(package, testing::ContentLengthOffset(package, 1), 0x20u);
  PutBigEndian32(package, testing::ContentOffsetOffset(package, 2), size - 1);
  PutBigEndian32(package, testing::ContentLengthOffset(package, 2), 2);
  const Walk walk = WalkIndex(package, false);
  EXPECT_EQ(walk.inside, (std::vector<bool>{true, false, false}));
}

TEST(PackageIndexWalkerTest, WrongMarkersOrAShortHeaderGiveNoEntries) {
  PackageBytes package = BuildPackage({{"/a", "1"}});
  PackageHeader header;
  EXPECT_FALSE(ReadPackageHeader(package.data(), kPackageHeaderSize - 1, header));
  EXPECT_FALSE(ReadPackageHeader(nullptr, package.size(), header));
  package[testing::kSecondMarkerOffset] = 0;
  ASSERT_TRUE(ReadPackageHeader(package.data(), package.size(), header));
  EXPECT_FALSE(header.HasMarkers());
  PackageIndexWalker walker(header, package.size());
  PackageIndexEntry entry;
  EXPECT_EQ(walker.Next(package.data(), package.size(), entry), Step::kEnd);
}

}  // namespace
}  // namespace qvapkg
