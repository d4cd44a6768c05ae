// Memory running out at every allocation of a first load and of one request
// of each kind: every call must still end with false or a complete answer,
// nothing may leak, and the key must stay safe to ask for again.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "content/file_store.h"
#include "failing_allocator.h"
#include "interface/host_interface.h"
#include "interface/package_registry.h"
#include "support/package_builder.h"
#include "support/package_directory.h"

namespace qvapkg {
namespace {

using testing::AllocationCounts;
using testing::AllocationFailure;

// One request of each kind: stored file, built-in file, app shell page,
// service page, view page.
constexpr std::array<const char*, 5> kPaths = {
    "/data.js", "/css/app.css", "/", "/appservice",
    "/app/pages/index/index.qvml"};

testing::PackageBytes MakePackage() {
  return testing::BuildPackage({
      {"/app-config.json",
       R"({"pages":["pages/index/index","pages/log/log"],)"
       R"("tabBar":{"position":"top","list":[{"pagePath":"pages/index/index.html",)"
       R"("iconData":"AAAA"}]},"page":{"pages/index/index.html":{"window":{}}}})"},
      {"/data.js", "var data = 1;"},
      {"/pages/index/index.html", "<script>a()</script><script>b()</script>"},
      {"/page-frame.js", "frame()"},
      {"/app-qvss.js", "qvss()"},
  });
}

// What one call left in its outputs, checked without allocating.
struct Outcome {
  bool ok = false;
  bool untouched = false;  // nothing written: only allowed with false
  bool complete = false;   // every output written and consistent
  std::int32_t status = 0;
  std::uint64_t digest = 0;  // of the body and the MIME type
};

// FNV-1a, which needs no memory of its own.
std::uint64_t Digest(const void* bytes, std::size_t size, std::uint64_t hash) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; ++i) {
    hash = (hash ^ p[i]) * 0x100000001b3u;
  }
  return hash;
}

Outcome Call(const char* key, const char* path) {
  auto* const unset_data = reinterpret_cast<std::uint8_t*>(1);
  char* const unset_mime = reinterpret_cast<char*>(1);
  std::uint8_t* data = unset_data;
  char* mime = unset_mime;
  std::int32_t len = -1;
  std::int32_t mime_len = -1;
  std::int32_t status = -1;
  Outcome outcome;
  outcome.ok = OpenUrl(key, path, nullptr, &data, &len, &mime, &mime_len,
                       &status);
  outcome.status = status;
  outcome.untouched = data == unset_data && mime == unset_mime && len == -1 &&
                      mime_len == -1 && status == -1;
  if (!outcome.untouched && data != unset_data && mime != unset_mime) {
    outcome.complete =
        (status == 200 || status == 404) && len >= 0 && mime_len >= 0 &&
        (data == nullptr) == (len == 0) && (mime == nullptr) == (mime_len == 0) &&
        (mime == nullptr ||
         std::strlen(mime) == static_cast<std::size_t>(mime_len));
    if (outcome.complete) {
      outcome.digest = Digest(data, static_cast<std::size_t>(len),
                              0xcbf29ce484222325u);
      outcome.digest = Digest(mime, static_cast<std::size_t>(mime_len),
                              outcome.digest);
    }
    FreeApkData(data);
    FreeApkData(mime);
  }
  return outcome;
}

struct RunResult {
  std::array<Outcome, kPaths.size()> failing;  // while allocations fail
  std::array<Outcome, kPaths.size()> later;    // the same, afterwards
  AllocationCounts counts;
};

// Installs a package under a fresh key, makes the requests with the given
// failure, then again without, and drops the package so that everything the
// run allocated must have been released.
RunResult RunWith(AllocationFailure mode, std::size_t n) {
  const std::string key = testing::UniqueKey("alloc");
  testing::InstallPackage(key, MakePackage());
  RunResult result;
  testing::StartCountingAllocations(mode, n);
  for (std::size_t i = 0; i < kPaths.size(); ++i) {
    result.failing[i] = Call(key.c_str(), kPaths[i]);
  }
  testing::StopFailingAllocations();
  for (std::size_t i = 0; i < kPaths.size(); ++i) {
    result.later[i] = Call(key.c_str(), kPaths[i]);
  }
  PackageRegistry::Instance().packages.erase(key);
  result.counts = testing::StopCountingAllocations();
  return result;
}

class AllocationFailureTest
    : public ::testing::TestWithParam<AllocationFailure> {
 protected:
  static void SetUpTestSuite() {
    // Fills the process-wide caches (built-in files, folder, interface
    // record) once, so that a run's allocations are its own.
    RunWith(AllocationFailure::kNone, 0);
  }
};

TEST_P(AllocationFailureTest, EveryAllocationOfALoadAndEachRequestKind) {
  const AllocationFailure mode = GetParam();
  const RunResult clean = RunWith(AllocationFailure::kNone, 0);
  for (const Outcome& outcome : clean.failing) {
    ASSERT_TRUE(outcome.ok && outcome.complete);
  }
  const std::size_t total = clean.counts.attempts_while_failing;
  ASSERT_GT(total, 0u);

  std::size_t failed_loads = 0;
  std::size_t failed_requests = 0;
  std::size_t n = 1;
  for (;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const RunResult run = RunWith(mode, n);
    for (std::size_t i = 0; i < kPaths.size(); ++i) {
      const Outcome& failing = run.failing[i];
      const Outcome& later = run.later[i];
      EXPECT_TRUE(failing.complete || (!failing.ok && failing.untouched))
          << kPaths[i];
      // Afterwards the key is refused or answers as if nothing had failed:
      // a failure must not leave half-made state behind.
      const Outcome& expected = clean.later[i];
      EXPECT_TRUE((!later.ok && later.untouched) ||
                  (later.complete && later.ok == expected.ok &&
                   later.status == expected.status &&
                   later.digest == expected.digest))
          << kPaths[i] << " afterwards";
      if (failing.untouched) ++failed_loads;
      if (!failing.ok && !failing.untouched) ++failed_requests;
    }
    EXPECT_EQ(run.counts.live, 0u) << "allocations not released";
    EXPECT_FALSE(run.counts.released_older);
    if (run.counts.failures == 0) break;  // the run got past allocation n
    if (::testing::Test::HasFailure()) break;
  }
  // The allocation count of a run is fixed, so the loop ends right behind it.
  EXPECT_EQ(n, total + 1);
  std::printf("%zu allocations covered (%s malloc), %zu refused requests, "
              "%zu failed responses\n",
              total, testing::CAllocationFunctionsReplaced() ? "with" : "without",
              failed_loads, failed_requests);
}

// A store insert that runs out of memory leaves the store as it was: a
// style script cached with no bytes would stay empty for good.
TEST(AllocationFailureUnitTest, PutFileChangesNothingWhenACopyFails) {
  HasFile("/css/app.css", FileStore(), true);  // fills the built-in store
  const Bytes bytes(100, 'x');
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    FileStore store{{"/a.js", Bytes{'a'}}};
    bool threw = false;
    testing::StartCountingAllocations(AllocationFailure::kOnlyTheNth, n);
    try {
      PutFile("/p.qvjs", bytes, false, store);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const AllocationCounts counts = testing::StopCountingAllocations();
    if (threw) {
      EXPECT_EQ(store, (FileStore{{"/a.js", Bytes{'a'}}}));
    } else {
      EXPECT_EQ(store.at("/p.qvjs"), bytes);
    }
    if (counts.failures == 0) break;
  }
}

// Memory running out while the configuration is assembled fails the
// assembly with std::bad_alloc (the load then fails and is tried again);
// an assembly that returns has built the whole configuration.
TEST(AllocationFailureUnitTest, AssemblyFailsWholeOrBuildsEverything) {
  constexpr std::string_view kConfig =
      R"({"pages":["a","b"],"tabBar":{"list":[{"iconData":"x"}]},)"
      R"("page":{"a.html":{"window":{"t":1}}},"appname":"n"})";
  const FileStore files{
      {"/app-config.json", Bytes(kConfig.begin(), kConfig.end())}};
  Json::Value expected;
  AssembleAppConfig(expected, files);
  ASSERT_TRUE(expected.isObject());
  std::size_t failed = 0;
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    Json::Value config;
    bool threw = false;
    testing::StartCountingAllocations(AllocationFailure::kOnlyTheNth, n);
    try {
      AssembleAppConfig(config, files);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const AllocationCounts counts = testing::StopCountingAllocations();
    if (threw) {
      ++failed;
    } else {
      EXPECT_EQ(config, expected);
    }
    if (counts.failures == 0) break;
  }
  EXPECT_GT(failed, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AllocationFailureTest,
    ::testing::Values(AllocationFailure::kOnlyTheNth,
                      AllocationFailure::kFromTheNthOn),
    [](const ::testing::TestParamInfo<AllocationFailure>& param_info) {
      return param_info.param == AllocationFailure::kOnlyTheNth ? "OnlyTheNth"
                                                          : "FromTheNthOn";
    });

}  // namespace
}  // namespace qvapkg
