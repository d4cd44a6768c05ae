// The one reader of a package's index: the fate of every entry, built as a
// valid package and then corrupted with the offset helpers.
#include "rules/index_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/package_builder.h"

namespace qvapkg {
namespace {

using testing::BuildPackage;
using testing::ContentLengthOffset;
using testing::PackageBytes;
using testing::PutBigEndian32;

struct Fate {
  std::string name;
  EntryFate fate;
};

std::vector<Fate> FatesOf(const IndexReading& reading) {
  std::vector<Fate> fates;
  for (const IndexEntry& entry : reading.entries) fates.push_back({entry.name, entry.fate});
  return fates;
}

bool operator==(const Fate& a, const Fate& b) { return a.name == b.name && a.fate == b.fate; }

void PrintTo(const Fate& fate, std::ostream* out) {
  *out << fate.name << ":" << static_cast<int>(fate.fate);
}

TEST(IndexReaderTest, DecidesEveryEntrysFate) {
  using enum EntryFate;
  const struct {
    const char* what;
    std::vector<testing::PackageEntry> entries;
    std::function<void(PackageBytes&)> corrupt;
    std::vector<Fate> fates;
    IndexBreak broken_at;
  } cases[] = {
      {"distinct names", {{"/a", "1"}, {"/b", "2"}}, nullptr,
       {{"/a", kStored}, {"/b", kStored}}, IndexBreak::kNone},
      {"the last of a name wins", {{"/a", "1"}, {"/b", "2"}, {"/a", "3"}, {"/a", "4"}}, nullptr,
       {{"/a", kReplaced}, {"/b", kStored}, {"/a", kReplaced}, {"/a", kStored}},
       IndexBreak::kNone},
      {"a skipped entry replaces nothing", {{"/a", "1"}, {"/a", "2"}},
       [](PackageBytes& p) { PutBigEndian32(p, ContentLengthOffset(p, 1), 0xFFFFFFFFu); },
       {{"/a", kStored}, {"/a", kSkipped}}, IndexBreak::kNone},
      {"an index that promises one entry more", {{"/a", "1"}},
       [](PackageBytes& p) { PutBigEndian32(p, kFileCountOffset, 2); },
       {{"/a", kStored}}, IndexBreak::kNameLength},
      {"wrong markers", {{"/a", "1"}},
       [](PackageBytes& p) { p[kSecondMarkerOffset] ^= 1; }, {}, IndexBreak::kNone},
  };
  for (const auto& c : cases) {
    PackageBytes package = BuildPackage(c.entries);
    if (c.corrupt) c.corrupt(package);
    const IndexReading reading = ReadIndex(package.data(), package.size());
    EXPECT_EQ(FatesOf(reading), c.fates) << c.what;
    EXPECT_EQ(reading.broken_at, c.broken_at) << c.what;
  }
}

TEST(IndexReaderTest, ReplacingEntryNamesTheOneItReplaces) {
  const PackageBytes package = BuildPackage({{"/a", "1"}, {"/b", "2"}, {"/a", "3"}});
  const IndexReading reading = ReadIndex(package.data(), package.size());
  ASSERT_EQ(reading.entries.size(), 3u);
  EXPECT_FALSE(reading.entries[0].replaces_earlier);
  EXPECT_TRUE(reading.entries[2].replaces_earlier);
  EXPECT_EQ(reading.entries[2].replaced, 0u);
}

TEST(IndexReaderTest, TooShortAndTooLargeReadNothing) {
  const PackageBytes package = BuildPackage({{"/a", "1"}});
  const IndexReading short_one = ReadIndex(package.data(), kPackageHeaderSize - 1);
  EXPECT_TRUE(short_one.too_short);
  EXPECT_FALSE(short_one.has_header);
  const IndexReading large = ReadIndex(package.data(), kLargestPackageFile + 1);
  EXPECT_TRUE(large.too_large);
  EXPECT_FALSE(large.has_header);
}

}  // namespace
}  // namespace qvapkg
