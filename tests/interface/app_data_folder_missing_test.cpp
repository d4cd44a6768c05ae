// Runs without HOME and XDG_DATA_HOME (see tests/CMakeLists.txt): the
// library cannot tell the app-data folder, so every key is refused, and the
// folder is asked for again on the next request.
#include <gtest/gtest.h>

#include <cstdlib>

#include "interface/host_interface.h"
#include "interface/package_path.h"

namespace qvapkg {
namespace {

TEST(AppDataFolderMissingTest, EveryKeyIsRefusedUntilTheFolderIsKnown) {
  ASSERT_EQ(std::getenv("XDG_DATA_HOME"), nullptr);
  EXPECT_EQ(GetLocalAppDataFolder(), "");
  EXPECT_EQ(ResolvePackagePath("app"), "");

  std::uint8_t* data = nullptr;
  std::int32_t len = 0;
  char* mime = nullptr;
  std::int32_t mime_len = 0;
  std::int32_t status = 0;
  EXPECT_FALSE(OpenUrl("app", "/", nullptr, &data, &len, &mime, &mime_len,
                       &status));
  EXPECT_EQ(status, 0);

  // Not cached while empty: a later call sees the folder.
  setenv("XDG_DATA_HOME", "/tmp/qvapkg-folder-appears", 1);
  EXPECT_EQ(GetLocalAppDataFolder(), "\\tmp\\qvapkg-folder-appears");
}

}  // namespace
}  // namespace qvapkg
