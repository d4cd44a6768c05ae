#include "interface/host_interface.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/package_builder.h"
#include "support/package_directory.h"
#include "support/response.h"

namespace qvapkg {
namespace {

using testing::BuildPackage;
using testing::InstallPackage;
using testing::Request;
using testing::Response;
using testing::UniqueKey;

TEST(GetTessleInterfaceTest, OneRecordOfVersion3) {
  qvapkg_interface_* record = GetTessleInterface();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(GetTessleInterface(), record);
  EXPECT_EQ(record->GetVersion(), 3);
  EXPECT_EQ(record->version, 3);
}

TEST(OpenUrlTest, AnyNullRequiredArgumentChangesNothing) {
  const std::string key = UniqueKey("nulls");
  InstallPackage(key, BuildPackage({{"/a.js", "a"}}));
  for (int null_argument = 0; null_argument < 7; ++null_argument) {
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(0x10);
    std::int32_t len = 11;
    char* mime = reinterpret_cast<char*>(0x20);
    std::int32_t mime_len = 22;
    std::int32_t status = 33;
    const bool ok =
        OpenUrl(null_argument == 0 ? nullptr : key.c_str(),
                null_argument == 1 ? nullptr : "/a.js", "q",
                null_argument == 2 ? nullptr : &data,
                null_argument == 3 ? nullptr : &len,
                null_argument == 4 ? nullptr : &mime,
                null_argument == 5 ? nullptr : &mime_len,
                null_argument == 6 ? nullptr : &status);
    EXPECT_FALSE(ok) << "null argument " << null_argument;
    EXPECT_EQ(data, reinterpret_cast<std::uint8_t*>(0x10));
    EXPECT_EQ(len, 11);
    EXPECT_EQ(mime, reinterpret_cast<char*>(0x20));
    EXPECT_EQ(mime_len, 22);
    EXPECT_EQ(status, 33);
  }
}

TEST(OpenUrlTest, QueryNeverChangesTheAnswer) {
  const std::string key = UniqueKey("query");
  InstallPackage(key, BuildPackage({{"/a.js", "alert(1)"}}));
  for (const char* path : {"/a.js", "/missing", "/css/app.css"}) {
    const Response without = Request(key, path, nullptr);
    EXPECT_EQ(Request(key, path, ""), without) << path;
    EXPECT_EQ(Request(key, path, "v=1.0.0.0&x=%00"), without) << path;
  }
}

TEST(OpenUrlTest, RecordSlotsAnswerLikeTheExports) {
  const std::string key = UniqueKey("slots");
  InstallPackage(key, BuildPackage({{"/a.js", "alert(1)"}}));
  qvapkg_interface_* record = GetTessleInterface();
  for (const char* path : {"/a.js", "/nothing"}) {
    std::uint8_t* data = nullptr;
    std::int32_t len = 0;
    char* mime = nullptr;
    std::int32_t mime_len = 0;
    std::int32_t status = 0;
    const bool ok = record->OpenUrl(key.c_str(), path, nullptr, &data, &len,
                                    &mime, &mime_len, &status);
    const Response expected = Request(key, path);
    EXPECT_EQ(ok, expected.ok) << path;
    EXPECT_EQ(status, expected.status) << path;
    EXPECT_EQ(len, expected.len) << path;
    EXPECT_EQ(mime_len, expected.mime_len) << path;
    EXPECT_EQ(std::string(mime, static_cast<std::size_t>(mime_len)),
              expected.mime);
    record->FreeApkData(data);
    record->FreeApkData(mime);
  }
  record->FreeApkData(nullptr);
  FreeApkData(nullptr);
}

TEST(OpenUrlTest, UnknownKeyIsRefusedWithOutputsUntouched) {
  std::uint8_t* data = nullptr;
  std::int32_t len = 5;
  char* mime = nullptr;
  std::int32_t mime_len = 6;
  std::int32_t status = 7;
  EXPECT_FALSE(OpenUrl("never-installed", "/", nullptr, &data, &len, &mime,
                       &mime_len, &status));
  EXPECT_EQ(len, 5);
  EXPECT_EQ(mime_len, 6);
  EXPECT_EQ(status, 7);
}

}  // namespace
}  // namespace qvapkg
