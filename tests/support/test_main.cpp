/*
 * Sets up the app-data folder before handing control to the tests.
 */
#include <gtest/gtest.h>

#include "support/package_directory.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qvapkg::testing::UseTemporaryAppDataFolder();
  return RUN_ALL_TESTS();
}
