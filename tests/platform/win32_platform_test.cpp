// What only the Windows services decide: file sharing, the names the system
// gives special meanings to, the MAX_PATH limit and the debugger channel.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "interface/package_path.h"
#include "interface/package_registry.h"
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
using testing::PackageDirectory;
using testing::Request;
using testing::UniqueKey;

std::string Directory() {
  return qvapkg::PackageDirectory();
}

bool Recorded(const std::string& key) {
  return PackageRegistry::Instance().packages.count(key) != 0;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  void Close() {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// The loader opens for reading and lets others read only, so any other
// handle with write access, or one that does not share reading, stops it.
TEST(Win32PackageFileTest, ForeignHandlesDecideWhetherTheFileLoads) {
  const struct {
    const char* what;
    DWORD access;
    DWORD share;
    bool loads;
  } cases[] = {
      {"writer, no sharing", GENERIC_WRITE, 0, false},
      {"writer sharing reads", GENERIC_WRITE, FILE_SHARE_READ, false},
      {"reader, no sharing", GENERIC_READ, 0, false},
      {"reader sharing reads", GENERIC_READ, FILE_SHARE_READ, true},
      {"reader sharing everything", GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key = UniqueKey("held");
    InstallPackage(key, BuildPackage({{"/a.txt", "held"}}));
    const std::string file = (PackageDirectory() / key).string();
    Handle holder(CreateFileA(file.c_str(), c.access, c.share, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.valid()) << "error " << GetLastError();

    EXPECT_EQ(Request(key, "/a.txt").ok, c.loads);
    ASSERT_TRUE(Recorded(key));
    EXPECT_EQ(PackageRegistry::Instance().packages.at(key) != nullptr, c.loads);

    // Once refused, the key stays refused after the other handle is gone.
    holder.Close();
    EXPECT_EQ(Request(key, "/a.txt").ok, c.loads);
  }
}

// An empty file is read with a read of zero bytes; it is no package, and
// loads like any other content that is none.
TEST(Win32PackageFileTest, EmptyFileLoads) {
  const std::string key = UniqueKey("empty");
  InstallPackage(key, {});
  // A loaded package answers; a refused key would leave the status alone.
  EXPECT_EQ(Request(key, "/no-such-file").status, 404);
  ASSERT_TRUE(Recorded(key));
  ASSERT_NE(PackageRegistry::Instance().packages.at(key), nullptr);
}

// The size is asked for with its high half: a file of 4 GiB and more is
// refused rather than read as a package of its low 32 bits' length.
TEST(Win32PackageFileTest, FileOf4GiBOrMoreIsRefused) {
  const std::string key = UniqueKey("huge");
  const testing::PackageBytes package = BuildPackage({{"/a.txt", "huge"}});
  InstallPackage(key, package);
  const std::string file = (PackageDirectory() / key).string();
  {
    Handle handle(CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(handle.valid()) << "error " << GetLastError();
    // Sparse, so the test costs no disk space.
    DWORD returned = 0;
    if (!DeviceIoControl(handle.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr,
                         0, &returned, nullptr)) {
      GTEST_SKIP() << "this file system cannot hold a sparse file";
    }
    LARGE_INTEGER size;
    size.QuadPart = (std::int64_t{1} << 32) + static_cast<std::int64_t>(package.size());
    ASSERT_TRUE(SetFilePointerEx(handle.get(), size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(handle.get()));
  }
  EXPECT_FALSE(Request(key, "/a.txt").ok);
  ASSERT_TRUE(Recorded(key));
  EXPECT_EQ(PackageRegistry::Instance().packages.at(key), nullptr);
  std::filesystem::remove(file);
}

// A name may open a character device or a pipe as well as a file; their
// reads can wait forever, and neither is a package.
TEST(Win32PackageFileTest, OnlyFilesOnDiskAreRead) {
  const std::string pipe_name =
      "\\\\.\\pipe\\qvapkg-test-" + std::to_string(GetCurrentProcessId());
  Handle pipe(CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND,
                               PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                               nullptr));
  ASSERT_TRUE(pipe.valid()) << "error " << GetLastError();
  for (const std::string& path : {std::string("NUL"), pipe_name}) {
    SCOPED_TRACE(path);
    std::vector<std::uint8_t> out{1, 2, 3};
    EXPECT_FALSE(platform::ReadWholeFile(path, out));
    EXPECT_TRUE(out.empty());
  }
}

// Device names canonicalise to the device ("\\.\CON"), whatever folder or
// extension they carry, and so leave the package directory.  That is how
// Wine and the long-standing Windows rules treat them; this has not been run
// on a Windows release that keeps such names as plain files in a folder.
TEST(Win32KeyTest, DeviceNamesAreRefused) {
  const char* keys[] = {"CON",     "NUL",     "COM1",     "con",
                        "CON.txt", "NUL.pkg", "COM1.json", "sub/NUL",
                        "sub\\COM1.x", "AUX",  "PRN",      "LPT1.txt"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(ResolvePackagePath(key), "");
    EXPECT_FALSE(Request(key, "/").ok);
    EXPECT_FALSE(Recorded(key));
  }
}

// Keys that would name a package outside the package directory if they
// stood alone.  The key is only ever appended to the directory, so at most
// they canonicalise to a (missing) file below it; those that climb out with
// ".." in any mix of separators canonicalise outside it and resolve to "".
// A real package sits at the place each of them aims at.
TEST(Win32KeyTest, KeysAimingOutsideAreRefused) {
  const std::string decoy_name = UniqueKey("decoy");
  // A sibling of the package directory: ...\User Data\Default\<decoy>.
  const std::filesystem::path decoy =
      PackageDirectory().parent_path().parent_path() / decoy_name;
  {
    const testing::PackageBytes bytes = BuildPackage({{"/a.txt", "decoy"}});
    Handle file(CreateFileA(decoy.string().c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file.valid());
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), bytes.data(),
                          static_cast<DWORD>(bytes.size()), &written, nullptr));
  }
  const std::string absolute = decoy.string();        // C:\...\Default\decoy
  const std::string drive = absolute.substr(0, 2);     // C:
  const std::string rooted = absolute.substr(2);       // \...\Default\decoy
  std::string forward = absolute;
  for (char& c : forward) {
    if (c == '\\') c = '/';
  }
  // Drive-relative keys name the decoy through the drive's current folder.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(decoy.parent_path());

  const struct {
    std::string key;
    bool climbs_out;
  } cases[] = {
      {absolute, false},
      {forward, false},
      {rooted, false},
      {drive + decoy_name, false},
      {drive + "..\\Default\\" + decoy_name, false},
      {"\\\\?\\" + absolute, false},
      {"\\\\.\\" + absolute, false},
      {"//?/" + forward, false},
      {"\\\\localhost\\" + drive.substr(0, 1) + "$" + rooted, false},
      {"\\\\?\\UNC\\localhost\\" + drive.substr(0, 1) + "$" + rooted, false},
      {"../" + decoy_name, true},
      {"..\\" + decoy_name, true},
      {"..//" + decoy_name, true},
      {".\\../" + decoy_name, true},
      {"sub/..\\..\\" + decoy_name, true},
      {"..\\/..\\Default/" + decoy_name, true},
      {"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\" + rooted.substr(1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string resolved = ResolvePackagePath(c.key.c_str());
    if (c.climbs_out) {
      EXPECT_EQ(resolved, "");
    } else {
      EXPECT_EQ(resolved.substr(0, Directory().size()), Directory());
    }
    EXPECT_FALSE(Request(c.key, "/a.txt").ok);
    EXPECT_FALSE(Recorded(c.key));
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove(decoy);
}

// A canonical path of 259 characters fits the 260-byte buffer with its NUL;
// one more does not, even though the file exists.
TEST(Win32KeyTest, KeysJustUnderAndJustOverTheLengthLimit) {
  const std::string stem = UniqueKey("long");
  const std::size_t room = 259 - Directory().size();
  ASSERT_GT(room, stem.size() + 1);
  const std::string fits = stem + "-" + std::string(room - stem.size() - 1, 'k');
  const std::string too_long = fits + "k";

  InstallPackage(fits, BuildPackage({{"/a.txt", "fits"}}));
  EXPECT_EQ(ResolvePackagePath(fits.c_str()), Directory() + fits);
  EXPECT_EQ(Request(fits, "/a.txt").body, "fits");

  // Only the long-path form reaches a file whose path passes MAX_PATH.
  const std::string long_file = "\\\\?\\" + Directory() + too_long;
  const std::wstring wide(long_file.begin(), long_file.end());
  {
    Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file.valid()) << "error " << GetLastError();
  }
  EXPECT_EQ(ResolvePackagePath(too_long.c_str()), "");
  EXPECT_FALSE(Request(too_long, "/a.txt").ok);
  EXPECT_FALSE(Recorded(too_long));
  DeleteFileW(wide.c_str());
}

// The lines a debugger shows while the first request loads a package.
TEST(Win32DebugOutputTest, LoadingAPackageWritesTheParserLines) {
  const std::string key = UniqueKey("debug");
  const std::string long_name = "/" + std::string(5000, 'n');
  InstallPackage(key, BuildPackage({{"/a.txt", "xy"}, {long_name, ""}}));
  std::vector<std::string> texts;
  {
    DebugCapture capture;
    ASSERT_TRUE(Request(key, "/a.txt").ok);
    texts = capture.texts();
  }
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0],
            "sig:0xbe, edition:0x01, head_len:5031, body_len=2, sig2=0xed, "
            "file_cnt=2\n");
  EXPECT_EQ(texts[1],
            "file(0):file_name_len(6), file_content_offset(5049), "
            "file_content_length(2), name:/a.txt\n");
  // A line longer than the 4096-byte buffer is cut to 4095 characters.
  const std::string prefix =
      "file(1):file_name_len(5001), file_content_offset(5051), "
      "file_content_length(0), name:";
  EXPECT_EQ(texts[2], prefix + long_name.substr(0, 4095 - prefix.size()));
}

}  // namespace
}  // namespace qvapkg
