#include "content/file_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace qvapkg {
namespace {

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every key, present or not, must be found by the hashed lookup exactly as
// by the ordered one, and its bytes viewed where the entry keeps them.
void ExpectLookupsAgree(const FileMap& map, const std::vector<std::string>& keys,
                        const std::string& context) {
  for (const std::string& key : keys) {
    const FileMap::value_type* ordered = map.FindEntryOrdered(key);
    ASSERT_EQ(map.FindEntry(key), ordered) << context << " key \"" << key << "\"";
    std::span<const std::uint8_t> bytes;
    ASSERT_EQ(map.FindBytes(key, bytes), ordered != nullptr)
        << context << " key \"" << key << "\"";
    if (ordered == nullptr) continue;
    ASSERT_EQ(bytes.data(), ordered->second.data()) << context << " " << key;
    ASSERT_EQ(bytes.size(), ordered->second.size()) << context << " " << key;
  }
}

// Keys that share the first slot of their run at every index size below
// 1024 slots under kSeed, as a package of hostile names would if it could
// guess the seed.
constexpr std::uint64_t kSeed = 12345;
std::vector<std::string> CollidingKeys(const std::string& prefix,
                                       std::size_t count) {
  const FileMap probe(kSeed);
  constexpr std::uint64_t kHomeBits = 1023;
  const std::uint64_t home = probe.HashOf("/0") & kHomeBits;
  std::vector<std::string> keys;
  for (int i = 0; keys.size() < count; ++i) {
    const std::string key = prefix + std::to_string(i);
    if ((probe.HashOf(key) & kHomeBits) == home) keys.push_back(key);
  }
  return keys;
}

TEST(FileMapTest, KeysThatDifferLittle) {
  const std::vector<std::string> keys = {
      "",          "/",         "/a",       "/a/",        "/A",
      "a",         "\\a",       "/app/a",   "/a.js",      "/a.jS",
      std::string("/a\0b", 4), std::string("/a\0c", 4), "/\xff", "/\x80",
      std::string(300, 'x'),   std::string(301, 'x'),
  };
  FileMap map;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    map[keys[i]] = B(std::to_string(i));
    ExpectLookupsAgree(map, keys, "after " + std::to_string(i + 1));
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_NE(map.FindEntry(keys[i]), nullptr) << i;
    EXPECT_EQ(map.FindEntry(keys[i])->second, B(std::to_string(i))) << i;
  }
}

// Keys chosen to collide: the run fills up, the keys past it stay in the
// ordered maps only, and every lookup still answers as the ordered one,
// stored and late entries alike, sealed or not.
TEST(FileMapTest, KeysPastAFullProbeRunAreStillFound) {
  const std::vector<std::string> colliding =
      CollidingKeys("/", FileMap::kMaxProbes + 40);
  const std::vector<std::string> late = CollidingKeys("/late", 24);
  const std::vector<std::string> misses = CollidingKeys("/miss", 8);
  std::vector<std::string> all = colliding;
  all.insert(all.end(), late.begin(), late.end());
  all.insert(all.end(), misses.begin(), misses.end());

  const struct {
    const char* name;
    bool late_first;  // late entries reserved before the stored ones
    bool seal;
  } cases[] = {
      {"stored, then late", false, false},
      {"late, then stored", true, false},
      {"stored, then late, sealed", false, true},
      {"late, then stored, sealed", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileMap map(kSeed);
    const auto reserve = [&] {
      for (const std::string& key : late) map.ReserveLate(key);
      // One key both reserved and stored: the stored entry answers.
      map.ReserveLate(colliding[FileMap::kMaxProbes + 1]);
    };
    if (c.late_first) reserve();
    for (const std::string& key : colliding) map[key] = B(key);
    if (!c.late_first) reserve();
    if (c.seal) map.Seal();
    ExpectLookupsAgree(map, all, "before publishing");
    for (const std::string& key : late) map.Publish(key, B("late " + key));
    ExpectLookupsAgree(map, all, "published");
    for (const std::string& key : colliding) {
      ASSERT_NE(map.FindEntry(key), nullptr) << key;
      EXPECT_EQ(map.FindEntry(key)->second, B(key));
    }
    for (const std::string& key : late) {
      ASSERT_NE(map.FindEntry(key), nullptr) << key;
      EXPECT_EQ(map.FindEntry(key)->second, B("late " + key));
    }
    for (const std::string& key : misses) {
      EXPECT_EQ(map.FindEntry(key), nullptr);
    }
  }
}

// Random keys from a few bytes, so that many share prefixes and slots, under
// random inserts, overwrites, erases, clears, copies and moves.
TEST(FileMapTest, HashedLookupAgreesWithTheOrderedOneOnRandomOperations) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::printf("seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  const auto random_key = [&] {
    static constexpr char kBytes[] = {'/', 'a', 'b', '.', '\\', '\0'};
    std::string key;
    for (std::size_t n = random() % 6; n > 0; --n) {
      key += kBytes[random() % std::size(kBytes)];
    }
    return key;
  };
  FileMap map;
  for (int step = 0; step < 20000; ++step) {
    const unsigned action = random() % 100;
    if (action < 60) {
      map[random_key()] = B(std::to_string(step));
    } else if (action < 85) {
      map.insert_or_assign(random_key(), B(std::to_string(step)));
    } else if (action < 90) {
      if (auto it = map.find(random_key()); it != map.end()) map.erase(it);
    } else if (action < 92) {
      map.ReserveLate(random_key());
    } else if (action < 93) {
      map.Publish(random_key(), B(std::to_string(step)));
    } else if (action < 95) {
      map.clear();
    } else if (action < 97) {
      FileMap copy(map);
      map = copy;
    } else if (action < 98) {
      // A sealed copy answers from its records; it is read, published to
      // and dropped.
      FileMap sealed(map);
      sealed.Seal();
      std::vector<std::string> keys;
      for (int i = 0; i < 8; ++i) keys.push_back(random_key());
      for (const auto& entry : map) keys.push_back(entry.first);
      ExpectLookupsAgree(sealed, keys, "sealed at step " + std::to_string(step));
      sealed.Publish(random_key(), B(std::to_string(step)));
      ExpectLookupsAgree(sealed, keys,
                         "sealed, published at step " + std::to_string(step));
    } else {
      FileMap moved(std::move(map));
      map = std::move(moved);
    }
    std::vector<std::string> keys;
    for (int i = 0; i < 8; ++i) keys.push_back(random_key());
    ExpectLookupsAgree(map, keys, "step " + std::to_string(step));
  }
}

// A late entry is found by both lookups once published, and by neither
// before; what a sealed map refuses or a map being filled inserts, case by
// case.
TEST(FileMapTest, LateEntries) {
  struct Case {
    const char* name;
    bool reserve;
    bool seal;
    bool published;  // Publish returns bytes
    bool found;      // and the key is found afterwards
    bool counted;    // among the entries walked and counted
  } cases[] = {
      {"reserved, sealed", true, true, true, true, false},
      {"reserved, not sealed", true, false, true, true, false},
      {"not reserved, sealed: refused", false, true, false, false, false},
      {"not reserved, not sealed: inserted", false, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileMap map{{"/a.js", B("a")}};
    if (c.reserve) map.ReserveLate("/p.qvjs");
    if (c.seal) map.Seal();
    EXPECT_EQ(map.FindEntry("/p.qvjs"), nullptr);
    EXPECT_EQ(map.FindEntryOrdered("/p.qvjs"), nullptr);
    const Bytes* published = map.Publish("/p.qvjs", B("style"));
    EXPECT_EQ(published != nullptr, c.published);
    if (published != nullptr) {
      EXPECT_EQ(*published, B("style"));
    }
    const FileMap::value_type* found = map.FindEntry("/p.qvjs");
    EXPECT_EQ(found, map.FindEntryOrdered("/p.qvjs"));
    EXPECT_EQ(found != nullptr, c.found);
    if (found != nullptr) {
      EXPECT_EQ(&found->second, published);
    }
    EXPECT_EQ(map.size(), c.counted ? 2u : 1u);
    // A copy keeps what was published; clearing drops it and the seal.
    const FileMap copy(map);
    EXPECT_EQ(copy, map);
    EXPECT_EQ(copy.count("/p.qvjs"), c.found ? 1u : 0u);
    map.clear();
    EXPECT_FALSE(map.sealed());
    EXPECT_EQ(map.FindEntry("/p.qvjs"), nullptr);
  }
}

TEST(FileMapTest, PublishKeepsTheFirstBytes) {
  FileMap map;
  map.ReserveLate("/p.qvjs");
  map.Seal();
  EXPECT_EQ(*map.Publish("/p.qvjs", B("first")), B("first"));
  EXPECT_EQ(*map.Publish("/p.qvjs", B("second")), B("first"));
  EXPECT_EQ(map.at("/p.qvjs"), B("first"));
  // A key stored before it was reserved stays as it was stored.
  FileMap stored{{"/p.qvjs", B("stored")}};
  stored.ReserveLate("/p.qvjs");
  stored.Seal();
  EXPECT_EQ(stored.Publish("/p.qvjs", B("late")), nullptr);
  EXPECT_EQ(stored.at("/p.qvjs"), B("stored"));
}

// Threads that race to publish one key, while others look it up: every
// publisher gets the one set of bytes that won, and a lookup sees either
// nothing or those.
TEST(FileMapTest, RacingPublishersAllGetTheWinner) {
  constexpr int kThreads = 8;
  constexpr int kKeys = 64;
  FileMap map{{"/a.js", B("a")}};
  for (int key = 0; key < kKeys; ++key) {
    map.ReserveLate("/p" + std::to_string(key) + ".qvjs");
  }
  map.Seal();
  std::vector<std::vector<const Bytes*>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int key = 0; key < kKeys; ++key) {
        const std::string name = "/p" + std::to_string(key) + ".qvjs";
        if (const FileMap::value_type* seen = map.FindEntry(name)) {
          EXPECT_EQ(seen->second.size(), 1u);
        }
        got[t].push_back(map.Publish(name, B(std::to_string(t))));
        EXPECT_EQ(map.FindEntry("/a.js")->second, B("a"));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int key = 0; key < kKeys; ++key) {
    const FileMap::value_type* entry =
        map.FindEntry("/p" + std::to_string(key) + ".qvjs");
    ASSERT_NE(entry, nullptr);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t][key], &entry->second);
  }
}

TEST(FileMapTest, GrowsToAHundredThousandKeys) {
  FileMap map;
  std::vector<std::string> keys;
  for (int i = 0; i < 100000; ++i) {
    keys.push_back("/pages/p" + std::to_string(i) + "/index.js");
    map[keys.back()] = B(std::to_string(i));
  }
  keys.push_back("/pages/p100000/index.js");
  ExpectLookupsAgree(map, keys, "100000");
  EXPECT_EQ(map.at("/pages/p99999/index.js"), B("99999"));
  EXPECT_EQ(map.count("/pages/p100000/index.js"), 0u);
}

}  // namespace
}  // namespace qvapkg
