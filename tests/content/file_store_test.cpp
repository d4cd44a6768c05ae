#include "content/file_store.h"

#include <gtest/gtest.h>

#include <span>

#include "support/package_builder.h"

namespace qvapkg {
namespace {

using testing::ToString;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(AlternatePathTest, Table) {
  const struct {
    const char* path;
    const char* alternate;
  } cases[] = {
      {"/app/pages/index/index.js", "/pages/index/index.js"},
      {"images\\logo.png", "/images/logo.png"},
      {"./utils/util.js", "/utils/util.js"},
      {"../utils/util.js", "/utils/util.js"},
      {"", "/"},
      {"..", "/.."},
      {"/app/", "/"},
      {"/app/app/x.js", "/app/app/x.js"},
      {"app/x.js", "/x.js"},
      {"\\app\\x.js", "/x.js"},
      {".hidden", "/hidden"},
      {"/pages/a.js", "/pages/a.js"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AlternatePath(c.path), c.alternate) << "path: " << c.path;
  }
}

TEST(FileStoreLookupTest, ExactAndAlternateFormsFindThePackageFile) {
  const FileStore store{{"/pages/a.js", B("a")}};
  for (const char* path : {"/app/pages/a.js", "pages\\a.js", "./pages/a.js",
                           "/pages/a.js"}) {
    for (bool builtins : {false, true}) {
      std::string text;
      EXPECT_TRUE(GetFileText(path, text, store, builtins)) << path;
      EXPECT_EQ(text, "a") << path;
      EXPECT_TRUE(HasFile(path, store, builtins)) << path;
    }
  }
}

TEST(FileStoreLookupTest, BuiltinsOnlyWhenAllowed) {
  const FileStore store;
  for (const char* path : {"/css/app.css", "/app/css/app.css"}) {
    Bytes bytes;
    EXPECT_TRUE(GetFileBytes(path, bytes, store, true)) << path;
    EXPECT_FALSE(bytes.empty());
    EXPECT_FALSE(GetFileBytes(path, bytes, store, false)) << path;
  }
}

TEST(FileStoreLookupTest, PackageFileShadowsBuiltin) {
  const FileStore store{{"/script/view.js", B("mine")}};
  std::string text;
  ASSERT_TRUE(GetFileText("/script/view.js", text, store, true));
  EXPECT_EQ(text, "mine");
  ASSERT_TRUE(GetFileText("/app/script/view.js", text, store, true));
  EXPECT_EQ(text, "mine");
}

TEST(FileStoreLookupTest, CaseCountsAndMissesLeaveOutputAlone) {
  const FileStore store{{"/Index.js", B("x")}};
  Bytes bytes = B("keep");
  EXPECT_FALSE(GetFileBytes("/index.js", bytes, store, true));
  EXPECT_EQ(ToString(bytes), "keep");
  std::string text = "keep";
  EXPECT_FALSE(GetFileText("/INDEX.JS", text, store, false));
  EXPECT_EQ(text, "keep");
}

TEST(FileStoreLookupTest, EmptyFileIsFound) {
  const FileStore store{{"/empty", {}}};
  Bytes bytes = B("old");
  EXPECT_TRUE(GetFileBytes("/empty", bytes, store, false));
  EXPECT_TRUE(bytes.empty());
}

TEST(FileStoreLookupTest, TextKeepsZeroBytes) {
  const FileStore store{{"/z", Bytes{'a', 0, 'b'}}};
  std::string text;
  ASSERT_TRUE(GetFileText("/z", text, store, false));
  EXPECT_EQ(text, std::string("a\0b", 3));
}

TEST(FileStoreLookupTest, DoubleAppPrefixIsLookedUpOnlyAsItself) {
  const FileStore store{{"/x.js", B("x")}, {"/app/x.js", B("app-x")}};
  std::string text;
  EXPECT_FALSE(GetFileText("/app/app/x.js", text, store, true));
  const FileStore exact{{"/app/app/x.js", B("deep")}};
  ASSERT_TRUE(GetFileText("/app/app/x.js", text, exact, false));
  EXPECT_EQ(text, "deep");
}

TEST(PutFileTest, WithoutOverwriteNothingChangesWhenThePathResolves) {
  FileStore store{{"/x.js", B("old")}};
  EXPECT_TRUE(PutFile("x.js", B("new"), false, store));
  EXPECT_EQ(store.size(), 1u);
  EXPECT_EQ(ToString(store.at("/x.js")), "old");

  EXPECT_TRUE(PutFile("/css/app.css", B("shadow"), false, store));
  EXPECT_EQ(store.count("/css/app.css"), 0u);

  EXPECT_TRUE(PutFile("/new.js", B("n"), false, store));
  EXPECT_EQ(ToString(store.at("/new.js")), "n");
}

TEST(PutFileTest, WithOverwriteTheExactKeyIsSet) {
  FileStore store{{"/x.js", B("old")}};
  EXPECT_TRUE(PutFile("x.js", B("beside"), true, store));
  EXPECT_EQ(ToString(store.at("x.js")), "beside");
  EXPECT_EQ(ToString(store.at("/x.js")), "old");
  EXPECT_TRUE(PutFile("/x.js", B("replaced"), true, store));
  EXPECT_EQ(ToString(store.at("/x.js")), "replaced");
}

TEST(FileStoreLookupTest, FindFilePointsAtWhatGetFileBytesCopies) {
  const FileStore store{{"/pages/a.js", B("a")}};
  EXPECT_EQ(FindFile("pages\\a.js", store, false), &store.at("/pages/a.js"));
  EXPECT_EQ(FindFile("/missing.js", store, true), nullptr);
  EXPECT_EQ(FindFile("/css/app.css", store, false), nullptr);
  const Bytes* builtin = FindFile("/app/css/app.css", store, true);
  ASSERT_NE(builtin, nullptr);
  Bytes copy;
  ASSERT_TRUE(GetFileBytes("/css/app.css", copy, store, true));
  EXPECT_EQ(*builtin, copy);
}

// The view that a request borrows is the bytes that FindFile finds, from the
// same address, for every form of a path, sealed or not.
TEST(FileStoreLookupTest, FindFileBytesViewsWhatFindFileFinds) {
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "sealed" : "not sealed");
    FileStore store{{"/pages/a.js", B("a")}, {"/empty", Bytes()}};
    store.ReserveLate("/app/p.qvjs");
    if (sealed) store.Seal();
    for (const char* path :
         {"/pages/a.js", "pages\\a.js", "/app/pages/a.js", "/empty",
          "/app/css/app.css", "/missing.js", "/app/p.qvjs"}) {
      for (const bool builtins : {false, true}) {
        const Bytes* found = FindFile(path, store, builtins);
        std::span<const std::uint8_t> viewed;
        ASSERT_EQ(FindFileBytes(path, store, builtins, viewed), found != nullptr)
            << path;
        if (found == nullptr) continue;
        EXPECT_EQ(viewed.data(), found->data()) << path;
        EXPECT_EQ(viewed.size(), found->size()) << path;
      }
    }
    // A late entry is viewed once it is published.
    ASSERT_NE(CacheFile("/app/p.qvjs", B("style"), store), nullptr);
    std::span<const std::uint8_t> viewed;
    ASSERT_TRUE(FindFileBytes("/app/p.qvjs", store, false, viewed));
    EXPECT_EQ(Bytes(viewed.begin(), viewed.end()), B("style"));
  }
}

}  // namespace
}  // namespace qvapkg
