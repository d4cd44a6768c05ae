// Inputs chosen to break the library: package fields at the edges of their
// range, keys that try to leave the package directory, deeply nested JSON
// read on a small thread stack, templates with thousands of tags.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if __has_include(<pthread.h>)
#include <pthread.h>
#define QVAPKG_HAVE_PTHREAD 1
#endif

#include "config/app_config.h"
#include "interface/package_path.h"
#include "interface/package_registry.h"
#include "package/package_parser.h"
#include "pages/template_engine.h"
#include "platform/platform.h"
#include "support/debug_capture.h"
#include "support/package_builder.h"
#include "support/package_directory.h"
#include "support/response.h"

namespace qvapkg {
namespace {

using testing::BuildPackage;
using testing::DebugCapture;
using testing::InstallPackage;
using testing::PackageBytes;
using testing::PackageDirectory;
using testing::PutBigEndian32;
using testing::Request;
using testing::Response;
using testing::ToString;
using testing::UniqueKey;

// ---------------------------------------------------------------------------
// Package fields

// Two entries whose contents, read as an index entry, give a name length far
// beyond the package: a file count above 2 stops at the third entry.
const std::vector<testing::PackageEntry> kEntries = {{"/a", "hello"},
                                                     {"/b", "world!"}};

enum class Field {
  kEdition,
  kHeadLen,
  kBodyLen,
  kFileCount,
  kNameLength,
  kContentOffset,
  kContentLength,
};

struct FieldCase {
  Field field;
  const char* name;
  std::size_t offset;
};

std::vector<FieldCase> Fields(const PackageBytes& package) {
  return {
      {Field::kEdition, "edition", testing::kEditionOffset},
      {Field::kHeadLen, "head_len", testing::kHeadLenOffset},
      {Field::kBodyLen, "body_len", testing::kBodyLenOffset},
      {Field::kFileCount, "file_cnt", testing::kFileCountOffset},
      {Field::kNameLength, "file_name_len", testing::NameLengthOffset(package, 0)},
      {Field::kContentOffset, "file_content_offset",
       testing::ContentOffsetOffset(package, 0)},
      {Field::kContentLength, "file_content_length",
       testing::ContentLengthOffset(package, 0)},
  };
}

std::vector<std::uint32_t> EdgeValues(std::uint32_t size) {
  return {0, 1, size - 1, size, size + 1, 0x7FFFFFFFu, 0x80000000u,
          0xFFFFFFFFu};
}

// Every stored content must be a byte range of the package.
bool IsRangeOf(const Bytes& content, const PackageBytes& package) {
  if (content.empty()) return true;
  if (content.size() > package.size()) return false;
  for (std::size_t at = 0; at + content.size() <= package.size(); ++at) {
    if (std::equal(content.begin(), content.end(), package.begin() + at)) {
      return true;
    }
  }
  return false;
}

TEST(HostilePackageTest, EveryLengthAndOffsetAtTheEdgesOfItsRange) {
  const PackageBytes valid = BuildPackage(kEntries);
  const auto size = static_cast<std::uint32_t>(valid.size());
  const std::uint32_t first_content_at =
      size - static_cast<std::uint32_t>(kEntries[0].content.size() +
                                        kEntries[1].content.size());
  // The name length is read right after the header, so the name may use
  // what follows it.
  const std::uint32_t room_for_name =
      size - static_cast<std::uint32_t>(kPackageHeaderSize + 4);

  for (const FieldCase& field : Fields(valid)) {
    for (const std::uint32_t value : EdgeValues(size)) {
      SCOPED_TRACE(std::string(field.name) + " = " + std::to_string(value));
      PackageBytes package = valid;
      PutBigEndian32(package, field.offset, value);
      FileStore store;
      DebugCapture capture;
      ParsePackage(package.data(), size, store);

      for (const auto& [name, content] : store) {
        EXPECT_TRUE(IsRangeOf(content, package)) << name;
      }
      ASSERT_FALSE(capture.texts().empty());
      const std::string header = capture.texts()[0];
      const std::string shown = std::to_string(static_cast<std::int32_t>(value));

      switch (field.field) {
        case Field::kEdition:
        case Field::kHeadLen:
        case Field::kBodyLen:
          EXPECT_EQ(store.size(), 2u);
          if (field.field != Field::kEdition) {
            EXPECT_NE(header.find(std::string(field.name) +
                                  (field.field == Field::kHeadLen ? ":" : "=") +
                                  shown + ","),
                      std::string::npos)
                << header;
          }
          break;
        case Field::kFileCount:
          EXPECT_EQ(store.size(), std::min<std::uint32_t>(value, 2));
          break;
        case Field::kNameLength:
          if (value > room_for_name) {
            EXPECT_TRUE(store.empty());
          }
          if (value == 2) {
            EXPECT_EQ(store.size(), 2u);
          }
          break;
        case Field::kContentOffset: {
          const bool fits = std::uint64_t{value} + 5 <= size;
          ASSERT_EQ(store.count("/a"), fits ? 1u : 0u);
          if (fits) {
            EXPECT_EQ(store.at("/a"),
                      Bytes(package.begin() + value, package.begin() + value + 5));
          }
          EXPECT_EQ(ToString(store.at("/b")), "world!");
          break;
        }
        case Field::kContentLength: {
          const bool fits = std::uint64_t{first_content_at} + value <= size;
          ASSERT_EQ(store.count("/a"), fits ? 1u : 0u);
          if (fits) {
            EXPECT_EQ(store.at("/a").size(), value);
          }
          EXPECT_EQ(ToString(store.at("/b")), "world!");
          break;
        }
      }

      // The same bytes as a package file: the load and every kind of request
      // end in a complete answer.
      const std::string key = UniqueKey("hostile-field");
      InstallPackage(key, package);
      for (const char* path : {"/", "/appservice", "/a", "/b", "/css/app.css"}) {
        const Response response = Request(key, path);
        EXPECT_TRUE(response.status == 200 || response.status == 404) << path;
      }
    }
  }
}

TEST(HostilePackageTest, EntryCountFarBeyondTheIndexOfAMaximalName) {
  // A name that runs exactly to the end of the package, then nothing: the
  // offset and length cannot be read and the parse stops.
  PackageBytes package = BuildPackage({});
  PutBigEndian32(package, testing::kFileCountOffset, 0xFFFFFFFFu);
  const std::string name = "/runs-to-the-end";
  for (const std::uint8_t byte : {0u, 0u, 0u, static_cast<unsigned>(name.size())}) {
    package.push_back(static_cast<std::uint8_t>(byte));
  }
  package.insert(package.end(), name.begin(), name.end());
  FileStore store;
  ParsePackage(package.data(), static_cast<std::uint32_t>(package.size()),
               store);
  EXPECT_TRUE(store.empty());
}

// ---------------------------------------------------------------------------
// Keys

std::string Directory() {
  return qvapkg::PackageDirectory();
}

bool InsideDirectory(const std::string& resolved) {
  return resolved.compare(0, Directory().size(), Directory()) == 0;
}

// A request for the key fails and leaves no entry in the registry.
void ExpectRefusedWithoutTrace(const std::string& key) {
  const Response response = Request(key, "/");
  EXPECT_FALSE(response.ok);
  EXPECT_EQ(response.status, -1) << "outputs were written";
  EXPECT_EQ(PackageRegistry::Instance().packages.count(key), 0u);
}

TEST(HostileKeyTest, KeysThatClimbOutResolveToNothing) {
  // A sibling folder whose name begins with the package folder's own name,
  // holding a real package: the prefix test must not take it for inside.
  const std::filesystem::path sibling =
      PackageDirectory().parent_path().parent_path() / "tessle2";
  std::filesystem::create_directories(sibling);
  std::filesystem::create_directories(sibling.parent_path() / "tessle.bak");
  for (const char* name : {"app", "x"}) {
    testing::InstallPackage("../tessle2/" + std::string(name),
                            BuildPackage({{"/a", "outside"}}));
  }
  testing::InstallPackage("../tessle.bak/x", BuildPackage({{"/a", "outside"}}));
  testing::InstallPackage("../outside", BuildPackage({{"/a", "outside"}}));

  const char* keys[] = {
      "../outside",
      "..\\outside",
      "sub/..\\..\\outside",
      "./.\\../outside",
      "..\\../tessle/../outside",
      "../tessle2/app",
      "..\\tessle2\\x",
      "../tessle2\\app",
      "..\\tessle.bak/x",
      "../tessle/../tessle2/app",
      "a/b/../../../outside",
      "../../../../../../../../../../../../../../etc/passwd",
      "..",
      "../",
      "..\\",
  };
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(ResolvePackagePath(key), "");
    ExpectRefusedWithoutTrace(key);
  }
}

TEST(HostileKeyTest, DeviceDriveAndUncFormsNeverLeaveTheDirectory) {
  // Windows turns some of these into device or drive paths, which then fail
  // the prefix test; elsewhere they are plain names inside the directory.
  // Either way no file is found and nothing is recorded.
  const char* keys[] = {
      "CON", "NUL", "nul", "AUX", "PRN", "COM1", "LPT1", "CON.txt",
      "sub/NUL", "CONIN$", "C:\\Windows\\win.ini", "C:/Windows/win.ini", "C:x",
      "\\\\server\\share\\x", "//server/share/x", "\\\\?\\C:\\x",
      "\\\\.\\pipe\\x", "\\\\.\\C:", "/etc/passwd", "\\etc\\passwd",
      "app:stream", "app::$DATA", "C:", ":", "app.", "app..", "app ",
      "app. . ", "...", ". .", ".. ", "../ ", "..\\. ", "... /x", ".. /x",
  };
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    const std::string resolved = ResolvePackagePath(key);
    EXPECT_TRUE(resolved.empty() || InsideDirectory(resolved)) << resolved;
    if (!resolved.empty() && !std::filesystem::exists(
                                 PackageDirectory() / std::filesystem::path(key))) {
      ExpectRefusedWithoutTrace(key);
    }
  }
}

TEST(HostileKeyTest, KeysThatNameTheDirectoryItselfFailCleanly) {
  // These resolve to the package directory, which exists but cannot be read
  // as a package: the load fails and the key is refused from then on.
  for (const char* key : {"", ".", "./", "sub/..", "x\\.."}) {
    SCOPED_TRACE(key);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const Response response = Request(key, "/");
      EXPECT_FALSE(response.ok);
      EXPECT_EQ(response.status, -1);
    }
  }
}

// A key of the given length made of components short enough for any file
// system.
std::string KeyOfLength(std::size_t length) {
  std::string key;
  while (key.size() < length) {
    if (!key.empty()) key += '/';
    key += std::string(std::min<std::size_t>(100, length - key.size()), 'k');
  }
  if (key.back() == '/') key.back() = 'k';
  return key;
}

TEST(HostileKeyTest, KeysJustUnderAndOverThePathLimit) {
  const std::size_t room = platform::kMaxPath - 1 - Directory().size();
  struct Case {
    std::size_t length;
    bool loads;
  } cases[] = {{room - 1, true}, {room, true}, {room + 1, false},
               {room + 2, false}, {room * 2, false}};
  for (const Case& c : cases) {
    const std::string key = KeyOfLength(c.length);
    SCOPED_TRACE(c.length);
    ASSERT_EQ(key.size(), c.length);
    InstallPackage(key, BuildPackage({{"/a", "long"}}));
    const Response response = Request(key, "/a");
    EXPECT_EQ(response.ok, c.loads);
    if (c.loads) {
      EXPECT_EQ(response.body, "long");
    } else {
      EXPECT_EQ(response.status, -1);
      EXPECT_EQ(PackageRegistry::Instance().packages.count(key), 0u);
    }
  }

  // The system call refuses a path over the limit before it resolves
  // anything, so a key that climbs back to a short canonical form is still
  // too long.
  std::string climbing;
  for (int i = 0; i < 40; ++i) climbing += "abcdef/../";
  const std::string key = UniqueKey("climb");
  InstallPackage(key, BuildPackage({{"/a", "short"}}));
  ExpectRefusedWithoutTrace(climbing + key);
  EXPECT_EQ(Request("abcdef/../" + key, "/a").body, "short");
}

TEST(HostileKeyTest, KeysWithBytesAbove0x7F) {
  const std::string keys[] = {
      "\xC3\xA9t\xC3\xA9",  // UTF-8
      "\xE6\x97\xA5\xE6\x9C\xAC",
      "\xE9t\xE9",  // Latin-1, invalid UTF-8
      "\xFF\xFE", "\x80", "\xC0\xAF",  // an overlong "/"
      "\xC0\xAE\xC0\xAE/outside",      // overlong dots
  };
  for (const std::string& stem : keys) {
    const std::string key = stem + "-" + UniqueKey("high");
    SCOPED_TRACE(key);
    const std::string resolved = ResolvePackagePath(key.c_str());
    ASSERT_TRUE(InsideDirectory(resolved)) << resolved;
#if !defined(_WIN32)
    // Byte strings everywhere: the file of exactly these bytes is loaded.
    InstallPackage(key, BuildPackage({{"/a", stem}}));
    EXPECT_EQ(Request(key, "/a").body, stem);
#endif
  }
}

#if !defined(_WIN32)
// ---------------------------------------------------------------------------
// Package paths that name no regular file

// Makes the package path of the key something a read could wait on forever.
using SpecialFileMaker = void (*)(const std::filesystem::path& path);

void MakeFifo(const std::filesystem::path& path) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

void MakeLinkToCharacterDevice(const std::filesystem::path& path) {
  std::filesystem::create_symlink("/dev/zero", path);
}

TEST(HostileFileTest, ANonRegularPackageFailsWithoutStallingOtherKeys) {
  const struct {
    const char* what;
    SpecialFileMaker make;
  } kCases[] = {{"fifo", MakeFifo},
                {"link-to-device", MakeLinkToCharacterDevice}};
  for (const auto& special : kCases) {
    SCOPED_TRACE(special.what);
    const std::string key = UniqueKey(special.what);
    const std::filesystem::path path = PackageDirectory() / key;
    special.make(path);
    const std::string good = UniqueKey("beside-special");
    InstallPackage(good, BuildPackage({{"/a", "answer"}}));

    auto special_answer = std::async(std::launch::async, [&] {
      return Request(key, "/");
    });
    // Give the first call time to take the library's lock; the second must
    // still be answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto good_answer = std::async(std::launch::async, [&] {
      return Request(good, "/a");
    });
    const auto deadline = std::chrono::seconds(20);
    const bool answered =
        good_answer.wait_for(deadline) == std::future_status::ready &&
        special_answer.wait_for(deadline) == std::future_status::ready;
    if (!answered && std::string(special.what) == "fifo") {
      // Release a reader stuck on the FIFO so that the test can end.
      const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
    }
    EXPECT_TRUE(answered) << "a call hung on the package path";
    EXPECT_EQ(good_answer.get().body, "answer");
    EXPECT_FALSE(special_answer.get().ok);
    ASSERT_EQ(PackageRegistry::Instance().packages.count(key), 1u);
    EXPECT_EQ(PackageRegistry::Instance().packages.at(key), nullptr);
  }
}
#endif

// ---------------------------------------------------------------------------
// Deeply nested configuration

// Runs the function on a thread with the given stack size, as a host's
// thread may have.  False when such a thread cannot be made here.
bool RunOnStack(std::size_t stack_size, const std::function<void()>& run) {
#if !defined(QVAPKG_HAVE_PTHREAD)
  (void)stack_size;
  (void)run;
  return false;
#else
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread;
  auto* task = new std::function<void()>(run);
  const int created = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        auto* function = static_cast<std::function<void()>*>(argument);
        (*function)();
        delete function;
        return nullptr;
      },
      task);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    delete task;
    return false;
  }
  pthread_join(thread, nullptr);
  return true;
#endif
}

std::string NestedArrays(std::size_t depth) {
  return "{\"pages\":[\"pages/index/index\"],\"deep\":" +
         std::string(depth, '[') + std::string(depth, ']') + "}";
}

std::string NestedObjects(std::size_t depth) {
  std::string text = "{\"pages\":[\"pages/index/index\"],\"deep\":";
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text + "}";
}

// Loads the configuration and asks for the pages that write it out as JSON.
// A configuration nested deeper than the assembly reads is dropped whole:
// the pages carry a null configuration and no page is listed.
void ServeConfiguration(const std::string& config, std::size_t depth) {
  const bool read = depth < static_cast<std::size_t>(kMaxConfigNesting);
  const std::string key = UniqueKey("deep");
  InstallPackage(key, BuildPackage({{"/app-config.json", config},
                                    {"/pages/index/index.html", "<p>x</p>"}}));
  for (const char* path : {"/", "/appservice"}) {
    const Response response = Request(key, path);
    EXPECT_TRUE(response.ok) << path;
    EXPECT_EQ(response.body.find("\"deep\":") != std::string::npos, read)
        << path;
  }
  EXPECT_EQ(Request(key, "/app/pages/index/index.qvml").ok, read);
  EXPECT_EQ(Request(key, "/app-config.json").body, config);
}

// The deepest configuration that is read (the root object is one level),
// and two far deeper ones.
const std::size_t kDepths[] = {kMaxConfigNesting - 1, 1000, 100000};

TEST(HostileConfigTest, DeeplyNestedJson) {
  for (const std::size_t depth : kDepths) {
    SCOPED_TRACE(depth);
    ServeConfiguration(NestedArrays(depth), depth);
    ServeConfiguration(NestedObjects(depth), depth);
  }
}

TEST(HostileConfigTest, DeeplyNestedJsonOnA256KiBThreadStack) {
  constexpr std::size_t kSmallStack = 256 * 1024;
  for (const std::size_t depth : kDepths) {
    SCOPED_TRACE(depth);
    const bool ran = RunOnStack(kSmallStack, [depth] {
      ServeConfiguration(NestedArrays(depth), depth);
      ServeConfiguration(NestedObjects(depth), depth);
    });
    if (!ran) GTEST_SKIP() << "no thread with a 256 KiB stack here";
  }
}

// ---------------------------------------------------------------------------
// Templates with thousands of tags

constexpr int kManyTags = 5000;

TEST(HostileTemplateTest, ThousandsOfInsertionsAndSections) {
  std::string text;
  std::string expected;
  for (int i = 0; i < kManyTags; ++i) {
    text += "<{{= _.v}}|{{if _.s}}S{{/}}|{{if _.f}}F{{/}}>";
    expected += "<value|S|>";
  }
  FillEveryTag(text, "v", "value");
  FillEveryTag(text, "s", "true");
  FillEveryTag(text, "f", "false");
  EXPECT_EQ(text, expected);
}

TEST(HostileTemplateTest, ThousandsOfMalformedTagsAndBareKeys) {
  std::string text;
  for (int i = 0; i < kManyTags; ++i) text += "{{=\t_.v}}_.v}}{{ifif _.v}}";
  const std::string original = text;
  FillEveryTag(text, "v", "value");
  EXPECT_EQ(text, original);
}

TEST(HostileTemplateTest, AValueHoldingThousandsOfItsOwnTagsIsInsertedOnce) {
  std::string value;
  for (int i = 0; i < kManyTags; ++i) value += "{{= _.v}}";
  std::string text = "[{{= _.v}}][{{= _.v}}]";
  FillEveryTag(text, "v", value);
  EXPECT_EQ(text, "[" + value + "][" + value + "]");
}

TEST(HostileTemplateTest, PackageViewTemplateWithThousandsOfTags) {
  // A package may bring its own view template; its tags are filled like the
  // built-in one's, each name once or every time.
  std::string view;
  for (int i = 0; i < kManyTags; ++i) {
    view += "{{= _.version}}{{= _.path}}{{if _.version}}x{{/}}";
  }
  const std::string key = UniqueKey("many-tags");
  InstallPackage(key, BuildPackage({
                          {"/app-config.json", R"({"pages":["pages/a/a"]})"},
                          {"/template/view.html", view},
                          {"/template/index.html", view},
                      }));
  const Response page = Request(key, "/app/pages/a/a.qvml");
  ASSERT_TRUE(page.ok);
  // Every version tag is filled, the path tag once, and the sections, whose
  // value is not "true", are removed.
  std::size_t versions = 0;
  for (std::size_t at = page.body.find("1.0.0.0"); at != std::string::npos;
       at = page.body.find("1.0.0.0", at + 1)) {
    ++versions;
  }
  EXPECT_EQ(versions, static_cast<std::size_t>(kManyTags));
  EXPECT_EQ(page.body.find("{{= _.version}}"), std::string::npos);
  EXPECT_NE(page.body.find("/pages/a/a"), std::string::npos);
  EXPECT_TRUE(Request(key, "/").ok);
}

}  // namespace
}  // namespace qvapkg
