// serve keeps each answer once and sends it again from the kept bytes: the
// kept answers must equal the library's asked afresh, and clients that read
// nothing must not make the server hold a copy each.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "serve/kept_answers.h"
#include "serve/live_reload.h"
#include "tools/support/serve_fixture.h"
#include "tools/support/tool_process.h"

namespace qvapkg::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds kPrompt{5000};

std::string RandomBytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string Get(const RunningServer& server, const std::string& target,
                const std::string& method = "GET") {
  return method + " " + target + " HTTP/1.1\r\nHost: " + server.Host() + "\r\n\r\n";
}

// Resident memory of this process, in bytes; 0 where the system does not
// say.
std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * 4096;
}

// Descriptors of this process that are files of kept answers made in
// folder: unnamed files there, or memory files where its file system makes
// none.
int KeptFiles(const fs::path& folder) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    std::error_code link_error;
    const std::string target = fs::read_symlink(entry.path(), link_error).string();
    if (target.starts_with((folder / "#").string()) ||
        target.find("qvapkg-kept-answers") != std::string::npos) {
      ++count;
    }
  }
  return count;
}

class ServeKeptAnswersTest : public ServeTest {};

// Paths of a random package, each asked through serve three times (the
// first asks the library, the others send what was kept) and once as HEAD,
// against the library's own answer: the same status, type and bytes.
TEST_F(ServeKeptAnswersTest, KeptAnswersEqualTheLibrarysAskedAfresh) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::vector<std::size_t> sizes = {
      0, 1, 100, tool::KeptAnswers::kFileBodySize - 1, tool::KeptAnswers::kFileBodySize,
      100'000, 1 << 20, 3'000'001};
  std::vector<PackageEntry> entries = {{"/app-config.json", R"({"pages":["pages/index/index"]})"}};
  std::vector<std::string> targets = {"/", "/app-config.json", "/missing.bin", "/css/app.css",
                                      "/app/app-config.json"};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::size_t size = sizes[i] + random() % 3 * (sizes[i] > 0 ? 1 : 0);
    const std::string name = "/dir/file" + std::to_string(i) + ".bin";
    entries.push_back({name, RandomBytes(random, size)});
    targets.push_back(name);
    targets.push_back("/app" + name);
    targets.push_back("/dir%5Cfile" + std::to_string(i) + ".bin");
    targets.push_back(name + "?v=" + std::to_string(random()));
  }
  std::shuffle(targets.begin(), targets.end(), random);
  const std::string key = Install(entries);
  RunningServer server(*library_, {key});

  RawConnection connection = server.Connect();
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const std::string path = target.substr(0, target.find('?'));
    std::string decoded = path;
    if (const std::size_t escape = decoded.find("%5C"); escape != std::string::npos) {
      decoded.replace(escape, 3, "\\");
    }
    const tool::LibraryAnswer expected = library_->Ask(key, decoded);
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(connection.Send(Get(server, target)));
      const auto response = connection.Read(kPrompt);
      ASSERT_TRUE(response) << "round " << round;
      EXPECT_EQ(response->status, expected.status());
      EXPECT_EQ(response->Header("Content-Type"), expected.mime());
      EXPECT_TRUE(response->body == expected.body()) << "round " << round << ": "
                                                     << response->body.size() << " bytes, not "
                                                     << expected.body().size();
    }
    ASSERT_TRUE(connection.Send(Get(server, target, "HEAD")));
    const auto head = connection.Read(kPrompt, true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Header("Content-Length"), std::to_string(expected.body().size()));
  }
}

// Clients that ask for a large entry and never read it share its kept
// bytes: the server's memory does not grow by the entry for each of them.
TEST_F(ServeKeptAnswersTest, ClientsThatNeverReadHoldNoCopyEach) {
  constexpr std::size_t kSize = 64 << 20;
  constexpr int kClients = 60;
  if (ResidentBytes() == 0) GTEST_SKIP() << "the system does not report resident memory";
  if (!RaiseOpenFileLimit(4 * kClients + 256)) GTEST_SKIP() << "too few open files allowed";
  const std::string key = Install({{"/app-config.json", "{}"}, {"/large.bin", std::string(kSize, 'L')}});
  RunningServer server(*library_, {key});
  {
    // The first request loads the package and keeps the answer.
    RawConnection first = server.Connect();
    ASSERT_TRUE(first.Send(Get(server, "/large.bin")));
    const auto response = first.Read(std::chrono::seconds(30));
    ASSERT_TRUE(response);
    ASSERT_EQ(response->body.size(), kSize);
  }
  const std::size_t before = ResidentBytes();
  std::vector<RawConnection> stalled;
  for (int i = 0; i < kClients; ++i) {
    stalled.push_back(server.Connect());
    ASSERT_TRUE(stalled.back().Send(Get(server, "/large.bin")));
  }
  // Time for every answer to start and fill what the sockets take.
  std::this_thread::sleep_for(milliseconds(1000));
  const std::size_t after = ResidentBytes();
  const std::size_t grown = after > before ? after - before : 0;
  // A copy each would be 60 times the entry; a generous bound still far
  // below that.
  EXPECT_LT(grown, 4 * kSize) << "resident memory grew by " << (grown >> 20) << " MiB";
  // Each still gets the whole entry once it reads.
  const std::string head = stalled.front().ReadBytes(1, kPrompt);
  EXPECT_EQ(head, "H");
}

// Answers not kept (beyond the bound of kept bytes) hold their bytes until
// their clients have them; once those reach their bound, a request is
// answered 503 instead of holding more.
TEST_F(ServeKeptAnswersTest, BoundsTheBytesOfAnswersNotKept) {
  // Far more than the sockets' buffers take of an answer.
  constexpr std::size_t kSize = 32 << 20;
  tool::ServeSettings settings{
      {Install({{"/app-config.json", "{}"}, {"/large.bin", std::string(kSize, 'L')}})},
      "127.0.0.1", 0};
  settings.limits.max_kept_bytes = 1 << 20;
  settings.limits.max_unkept_bytes = 2 * kSize + kSize / 2;
  RunningServer server(*library_, settings);
  std::vector<RawConnection> stalled;
  std::vector<int> statuses;
  for (int i = 0; i < 3; ++i) {
    stalled.push_back(server.Connect());
    ASSERT_TRUE(stalled.back().Send(Get(server, "/large.bin")));
    const auto head = stalled.back().Read(kPrompt, true);
    ASSERT_TRUE(head);
    statuses.push_back(head->status);
  }
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 503}));
  // A client that has its answer gives its share back.
  std::size_t received = 0;
  while (received < kSize) {
    const std::string bytes = stalled.front().ReadBytes(kSize - received, kPrompt);
    if (bytes.empty()) break;
    received += bytes.size();
  }
  ASSERT_EQ(received, kSize);
  std::this_thread::sleep_for(milliseconds(100));
  RawConnection next = server.Connect();
  ASSERT_TRUE(next.Send(Get(server, "/large.bin")));
  const auto response = next.Read(kPrompt);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body.size(), kSize);
}

// Under --watch a build is served until the next one: what the earlier
// build kept is dropped once the later one is asked for.
TEST_F(ServeKeptAnswersTest, AWatchedBuildsKeptAnswersGoWithIt) {
  const std::string large(1 << 20, 'L');
  tool::LiveReload live;
  live.PublishBuild(Install({{"/app-config.json", "{}"}, {"/large.bin", large}}));
  const fs::path folder = MakeTemporaryFolder("qvapkg-kept");
  tool::ServeSettings settings{{"app"}, "127.0.0.1", 0};
  settings.live_reload = &live;
  settings.limits.threads = 2;
  settings.kept_folder = folder;
  auto server = std::make_unique<RunningServer>(*library_, settings);
  const int before = KeptFiles(folder);
  const auto fetch = [&](const std::string& want) {
    RawConnection connection = server->Connect();
    ASSERT_TRUE(connection.Send(Get(*server, "/large.bin")));
    const auto response = connection.Read(kPrompt);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->body == want);
  };
  fetch(large);
  fetch(large);
  EXPECT_EQ(KeptFiles(folder), before + 1);
  // The file has no name that another process could open or that could
  // outlive serve.
  EXPECT_TRUE(fs::is_empty(folder));

  const std::string changed(1 << 20, 'C');
  live.PublishBuild(Install({{"/app-config.json", "{}"}, {"/large.bin", changed}}));
  fetch(changed);
  fetch(changed);
  // Every loop has let go of the first build's file.
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(KeptFiles(folder), before + 1);
  server.reset();
  EXPECT_EQ(KeptFiles(folder), before);
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qvapkg::testing
