// The Windows system calls beneath the tool's new files: what exists is
// never opened, a link least of all, and a private file's access list holds
// one entry alone.
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/new_file.h"

namespace qvapkg::tool {
namespace {

namespace fs = std::filesystem;

class NewFileWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process ids come back soon under Wine; the clock tells runs apart.
    folder_ = fs::temp_directory_path() /
              ("qvapkg-new-file-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(GetTickCount64()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(fs::create_directory(folder_));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  fs::path folder_;
};

std::string Contents(const fs::path& path) {
  std::string text(fs::file_size(path), '\0');
  std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// True only when a link now stands at path: some systems (Wine among them)
// report success without making one.
bool MakeLink(const fs::path& path, const fs::path& target) {
  if (CreateSymbolicLinkW(path.c_str(), target.c_str(), 0) == 0) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST_F(NewFileWin32Test, CreatesWritesAndCloses) {
  const fs::path path = folder_ / "new.bin";
  ExclusiveFile file;
  std::string reason;
  ASSERT_EQ(CreateExclusiveFile(path, file, reason, FileAccess::kShared), NewFileResult::kCreated)
      << reason;
  ASSERT_TRUE(file.valid());
  ASSERT_TRUE(WriteExclusiveFile(file, "abc\0def", 7, reason)) << reason;
  ASSERT_TRUE(CloseExclusiveFile(file, reason)) << reason;
  EXPECT_FALSE(file.valid());
  EXPECT_EQ(Contents(path), std::string("abc\0def", 7));
}

// Whatever already has the name is reported and left as it was.
TEST_F(NewFileWin32Test, RefusesWhatExists) {
  struct Case {
    const char* what;
    std::function<bool(const fs::path&)> make;  // false: the system cannot make it here
  };
  const Case cases[] = {
      {"a file", [](const fs::path& p) { Write(p, "old"); return true; }},
      {"a folder", [](const fs::path& p) { return fs::create_directory(p); }},
      {"a link to a missing file",
       [](const fs::path& p) {
         return MakeLink(p, p.parent_path() / "missing");
       }},
      {"a link to a file",
       [](const fs::path& p) {
         Write(p.parent_path() / "target", "target");
         return MakeLink(p, p.parent_path() / "target");
       }},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path sub = folder_ / std::to_string(index++);
    ASSERT_TRUE(fs::create_directory(sub));
    const fs::path path = sub / "name";
    if (!c.make(path)) {
      std::cout << "not checked here, the system cannot make " << c.what << "\n";
      continue;
    }
    ExclusiveFile file;
    std::string reason;
    EXPECT_EQ(CreateExclusiveFile(path, file, reason, FileAccess::kShared), NewFileResult::kExists)
        << reason;
    EXPECT_FALSE(file.valid());
    if (c.what == std::string("a file")) {
      EXPECT_EQ(Contents(path), "old");
    }
    // Nothing was created or written through the link.
    EXPECT_FALSE(fs::exists(sub / "missing"));
    if (fs::exists(sub / "target")) {
      EXPECT_EQ(Contents(sub / "target"), "target");
    }
  }
}

TEST_F(NewFileWin32Test, FailsWithAReasonInAMissingFolder) {
  ExclusiveFile file;
  std::string reason;
  EXPECT_EQ(CreateExclusiveFile(folder_ / "missing" / "new.bin", file, reason,
                                FileAccess::kShared),
            NewFileResult::kFailed);
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(file.valid());
}

TEST_F(NewFileWin32Test, OwnerOnlyFileHasAListOfOneEntry) {
  const fs::path path = folder_ / "key.pem";
  ExclusiveFile file;
  std::string reason;
  ASSERT_EQ(CreateExclusiveFile(path, file, reason, FileAccess::kOwnerOnly),
            NewFileResult::kCreated)
      << reason;
  ASSERT_TRUE(CloseExclusiveFile(file, reason)) << reason;

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  // Whether the list is marked protected is not checked: Wine does not
  // keep that mark, while the single entry shows that nothing was inherited.
  ASSERT_NE(dacl, nullptr) << "a null list grants everyone everything";
  EXPECT_EQ(dacl->AceCount, 1);
  LocalFree(descriptor);
  // Wine grants nothing to the owner-rights entry, so the file would stay.
  SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(NewFileWin32Test, RenamesWithAndWithoutReplacing) {
  const fs::path from = folder_ / "from";
  const fs::path to = folder_ / "to";
  std::string reason;
  bool taken = false;

  Write(from, "new");
  Write(to, "old");
  EXPECT_FALSE(RenameWithoutReplacing(from, to, taken, reason));
  EXPECT_TRUE(taken);
  EXPECT_EQ(Contents(to), "old");
  EXPECT_EQ(Contents(from), "new");

  ASSERT_TRUE(RenameOver(from, to, reason)) << reason;
  EXPECT_EQ(Contents(to), "new");
  EXPECT_FALSE(fs::exists(from));

  const fs::path free_name = folder_ / "free";
  Write(from, "again");
  ASSERT_TRUE(RenameWithoutReplacing(from, free_name, taken, reason)) << reason;
  EXPECT_FALSE(taken);
  EXPECT_EQ(Contents(free_name), "again");
  EXPECT_FALSE(fs::exists(from));
}

}  // namespace
}  // namespace qvapkg::tool
