/*
 * Builds packages in memory, parses them and checks both the resulting store and the diagnostic
 * lines the parser prints. Most tests patch single big-endian fields of a well-formed package, so
 * one field at a time leaves its valid range. A bad header empties the store, while a bad content
 * range costs only its own entry. The later tests drive the same parser through a PackageSource
 * that can fail at a chosen read, where one failure empties the store and makes the parse return
 * false.
 */
#include "package/package_parser.h"

#include <gtest/gtest.h>

#include "support/debug_capture.h"
#include "support/package_builder.h"

namespace qvapkg {
namespace {

using testing::BuildPackage;
using testing::ContentLengthOffset;
using testing::ContentOffsetOffset;
using testing::DebugCapture;
using testing::PackageBytes;
using testing::PutBigEndian32;
using testing::ToString;

// The store starts with a stale entry, so each size or emptiness check made on the result also
// shows that parsing drops what the store held before.
FileStore Parse(const PackageBytes& package) {
  FileStore store{{"/stale", Bytes{'x'}}};
  ParsePackage(package.data(), static_cast<std::uint32_t>(package.size()),
               store);
  return store;
}

TEST(ParsePackageTest, StoresEveryEntry) {
  const PackageBytes package =
      BuildPackage({{"/app-config.json", "{}"}, {"/a.js", "alert(1)"}});
  const FileStore store = Parse(package);
  ASSERT_EQ(store.size(), 2u);
  EXPECT_EQ(ToString(store.at("/app-config.json")), "{}");
  EXPECT_EQ(ToString(store.at("/a.js")), "alert(1)");
}

// The numbers follow from the layout: the one index record takes 4 bytes of name length, 2 of
// name, 4 of offset and 4 of length, which gives head_len 14. The content starts after the 18-byte
// header and that record, at 18 + 14 = 32.
TEST(ParsePackageTest, DiagnosticLinesHaveTheirExactTexts) {
  PackageBytes package = BuildPackage({{"/a", "xy"}});
  DebugCapture capture;
  Parse(package);
  ASSERT_EQ(capture.texts().size(), 2u);
  EXPECT_EQ(capture.texts()[0],
            "sig:0xbe, edition:0x01, head_len:14, body_len=2, sig2=0xed, "
            "file_cnt=1\n");
  EXPECT_EQ(capture.texts()[1],
            "file(0):file_name_len(2), file_content_offset(32), "
            "file_content_length(2), name:/a\n");
}

// The name alone has 5001 characters, so the cut at 4095 falls inside it. The line then ends in
// the name's own letters and loses its closing newline.
TEST(ParsePackageTest, ALineLongerThanTheBufferIsCutTo4095Characters) {
  const std::string name = "/" + std::string(5000, 'n');
  const PackageBytes package = BuildPackage({{name, ""}});
  DebugCapture capture;
  Parse(package);
  ASSERT_EQ(capture.texts().size(), 2u);
  EXPECT_EQ(capture.texts()[1].size(), 4095u);
  EXPECT_EQ(capture.texts()[1].substr(capture.texts()[1].size() - 4), "nnnn");
}

// The top bit is set, so 0x80000000 read as a signed 32-bit number prints as -2147483648. With no
// entries there is just the header line to look at.
TEST(ParsePackageTest, HeaderValuesOfTwoToThe31ShowAsNegative) {
  PackageBytes package = BuildPackage({});
  PutBigEndian32(package, testing::kHeadLenOffset, 0x80000000u);
  DebugCapture capture;
  Parse(package);
  ASSERT_EQ(capture.texts().size(), 1u);
  EXPECT_NE(capture.texts()[0].find("head_len:-2147483648,"),
            std::string::npos);
}

TEST(ParsePackageTest, NamePrintsUpToItsFirstNulButIsStoredWhole) {
  // The explicit length 4 is needed: built from the literal alone, the string would end at the NUL
  // and hold just two characters.
  const std::string name("/a\0b", 4);
  const PackageBytes package = BuildPackage({{name, "z"}});
  DebugCapture capture;
  const FileStore store = Parse(package);
  ASSERT_EQ(capture.texts().size(), 2u);
  EXPECT_NE(capture.texts()[1].find("name:/a\n"), std::string::npos);
  EXPECT_EQ(store.count(name), 1u);
}

// The expected texts show how far each parse gets. A buffer below the 18 header bytes gives just
// the parameter message, while a bad marker is noticed after the header line is printed and before
// an entry line is.
TEST(ParsePackageTest, InvalidBuffersLeaveTheStoreEmpty) {
  const PackageBytes valid = BuildPackage({{"/a", "1"}});
  struct Case {
    const char* what;
    PackageBytes bytes;
    std::vector<std::string> texts;
  };
  PackageBytes first_marker = valid;
  first_marker[0] = 0xBF;
  PackageBytes second_marker = valid;
  second_marker[testing::kSecondMarkerOffset] = 0xEE;
  PackageBytes no_entries = BuildPackage({});
  const std::vector<Case> cases = {
      {"17 bytes", PackageBytes(valid.begin(), valid.begin() + 17),
       {"invalid parameter"}},
      {"no entries", no_entries,
       {"sig:0xbe, edition:0x01, head_len:0, body_len=0, sig2=0xed, "
        "file_cnt=0\n"}},
      {"first marker", first_marker,
       {"sig:0xbf, edition:0x01, head_len:14, body_len=1, sig2=0xed, "
        "file_cnt=1\n"}},
      {"second marker", second_marker,
       {"sig:0xbe, edition:0x01, head_len:14, body_len=1, sig2=0xee, "
        "file_cnt=1\n"}},
  };
  for (const Case& c : cases) {
    DebugCapture capture;
    EXPECT_TRUE(Parse(c.bytes).empty()) << c.what;
    EXPECT_EQ(capture.texts(), c.texts) << c.what;
  }
}

// The length of 100 would be long enough for a header, so it is the null pointer that makes the
// call invalid. The store is emptied here too.
TEST(ParsePackageTest, NullBufferIsInvalid) {
  FileStore store{{"/stale", {}}};
  DebugCapture capture;
  ParsePackage(nullptr, 100, store);
  EXPECT_TRUE(store.empty());
  EXPECT_EQ(capture.texts(), std::vector<std::string>{"invalid parameter"});
}

TEST(ParsePackageTest, LaterEntryOfTheSameNameWins) {
  const FileStore store = Parse(BuildPackage({{"/a", "first"}, {"/a", "second"}}));
  ASSERT_EQ(store.size(), 1u);
  EXPECT_EQ(ToString(store.at("/a")), "second");
}

TEST(ParsePackageTest, RangesOutsideThePackageAreSkippedOneByOne) {
  // The middle entry is 2 bytes long and gets the offset size - 1, so its end is size + 1. Its
  // neighbours must survive, which shows that the parser goes on after a skipped entry.
  PackageBytes package =
      BuildPackage({{"/a", "1"}, {"/past", "22"}, {"/c", "3"}});
  // The middle entry now ends one byte past the end of the package.
  PutBigEndian32(package, ContentOffsetOffset(package, 1),
                 static_cast<std::uint32_t>(package.size() - 1));
  const FileStore store = Parse(package);
  EXPECT_EQ(store.count("/past"), 0u);
  EXPECT_EQ(store.count("/a"), 1u);
  EXPECT_EQ(store.count("/c"), 1u);
}

// A range may end at the package size but not beyond it. The package here has 34 bytes: 34 + 0 and
// 32 + 2 both end at 34 and are stored, 33 + 2 ends at 35 and is not.
TEST(ParsePackageTest, RangeEdges) {
  const struct {
    const char* what;
    std::uint32_t offset_from_end;  // offset = size - this
    std::uint32_t length;
    bool stored;
  } cases[] = {
      {"empty entry at the very end", 0, 0, true},
      {"ends exactly at the end", 2, 2, true},
      {"ends one past the end", 1, 2, false},
  };
  for (const auto& c : cases) {
    PackageBytes package = BuildPackage({{"/e", "ab"}});
    const auto size = static_cast<std::uint32_t>(package.size());
    PutBigEndian32(package, ContentOffsetOffset(package, 0),
                   size - c.offset_from_end);
    PutBigEndian32(package, ContentLengthOffset(package, 0), c.length);
    EXPECT_EQ(Parse(package).count("/e"), c.stored ? 1u : 0u) << c.what;
  }
}

// Added in 32 bits, 0xFFFFFFFF + 2 gives 1, which would pass as an end inside the package. The
// bounds check must therefore not rely on a sum that can wrap.
TEST(ParsePackageTest, SumThatWrapsPast32BitsIsSkipped) {
  PackageBytes package = BuildPackage({{"/w", "ab"}, {"/ok", "c"}});
  PutBigEndian32(package, ContentOffsetOffset(package, 0), 0xFFFFFFFFu);
  PutBigEndian32(package, ContentLengthOffset(package, 0), 2);
  const FileStore store = Parse(package);
  EXPECT_EQ(store.count("/w"), 0u);
  EXPECT_EQ(store.count("/ok"), 1u);
}

TEST(ParsePackageTest, EmptyNameIsAName) {
  const FileStore store = Parse(BuildPackage({{"", "anon"}}));
  ASSERT_EQ(store.count(""), 1u);
  EXPECT_EQ(ToString(store.at("")), "anon");
}

TEST(ParsePackageTest, TruncatedIndexKeepsTheEntriesBeforeTheBreak) {
  PackageBytes package = BuildPackage({{"/a", "1"}, {"/b", "2"}});
  PutBigEndian32(package, testing::kFileCountOffset, 1000);
  const FileStore store = Parse(package);
  // The contents after the index read as a third entry's name length and
  // stop the parse there.
  EXPECT_EQ(store.count("/a"), 1u);
  EXPECT_EQ(store.count("/b"), 1u);

  // Entry 0's content is the first header byte, so it survives a cut in
  // the middle of entry 1.
  PutBigEndian32(package, ContentOffsetOffset(package, 0), 0);
  // Six bytes are the name length field and the two bytes of the name, so the cut comes right
  // before entry 1's offset field, at byte 38. Entry 0's own content lay at 46, beyond the cut,
  // which is why its offset had to move first.
  const std::size_t cut = testing::NameLengthOffset(package, 1) + 6;
  const PackageBytes truncated(package.begin(), package.begin() + cut);
  const FileStore partial = Parse(truncated);
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(partial.at("/a"), Bytes{0xBE});
}

}  // namespace
}  // namespace qvapkg

namespace qvapkg {
namespace {

// Serves a package from memory but fails its read number fail_at (counting
// from 0), as a file that shrinks under the reader does.  Its prefix grows
// only as far as asked, as a file's does.
class FailingSource final : public PackageSource {
 public:
  // Keeps a reference, so the package must outlive the source. A fail_at of -1 matches no read, as
  // the count starts at 0.
  FailingSource(const testing::PackageBytes& package, int fail_at)
      : package_(package), fail_at_(fail_at) {}
  std::span<const std::uint8_t> Prefix(std::uint64_t count) override {
    // Both kinds of read share one counter, and a failing read is counted as well. An empty span
    // is how a failed prefix read is reported.
    if (reads_++ == fail_at_) return {};
    return {package_.data(), static_cast<std::size_t>(count)};
  }
  bool ReadEntry(std::uint64_t offset, std::size_t count,
                 Bytes& out) override {
    if (reads_++ == fail_at_) return false;
    const auto first = package_.begin() + static_cast<std::ptrdiff_t>(offset);
    out.assign(first, first + static_cast<std::ptrdiff_t>(count));
    return true;
  }
  int reads() const { return reads_; }

 private:
  const testing::PackageBytes& package_;
  int fail_at_;
  int reads_ = 0;
};

// A first run without failures counts the reads. The loop then repeats the parse once for each of
// them with just that read failing, so the test adapts if the parser changes how it splits its
// reads.
TEST(ParsePackageSourceTest, AnyFailedReadFailsTheParseAndLeavesNoEntry) {
  const testing::PackageBytes package =
      testing::BuildPackage({{"/a.js", "one"}, {"/b.js", "two"}});
  FailingSource clean(package, -1);
  FileStore store;
  ASSERT_TRUE(ParsePackage(clean, static_cast<std::uint32_t>(package.size()),
                           store));
  ASSERT_EQ(store.size(), 2u);
  // The header, a longer prefix for each entry's fields, each content.
  ASSERT_GE(clean.reads(), 1 + 2 + 2);

  for (int fail_at = 0; fail_at < clean.reads(); ++fail_at) {
    FailingSource failing(package, fail_at);
    // The stale entry proves that a failed parse clears the store even when the very first read
    // fails and no entry was added yet.
    FileStore partial{{"/stale", Bytes{'x'}}};
    EXPECT_FALSE(ParsePackage(failing,
                              static_cast<std::uint32_t>(package.size()),
                              partial))
        << "read " << fail_at;
    EXPECT_TRUE(partial.empty()) << "read " << fail_at;
  }
}

}  // namespace
}  // namespace qvapkg
