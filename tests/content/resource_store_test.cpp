#include "content/resource_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

namespace qvapkg {
namespace {

Bytes ReadResourceFile(const std::string& relative) {
  std::ifstream in(std::string(QVAPKG_RESOURCE_DIR) + "/" + relative,
                   std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(BuiltinResourceTableTest, FourteenDistinctPathsWithIdsInRange) {
  std::set<std::string_view> paths;
  std::set<std::uint16_t> ids;
  for (const BuiltinResource& row : BuiltinResourceTable()) {
    paths.insert(row.path);
    ids.insert(row.id);
    EXPECT_GE(row.id, 104);
    EXPECT_LE(row.id, 120);
  }
  EXPECT_EQ(BuiltinResourceTable().size(), 14u);
  EXPECT_EQ(paths.size(), 14u);
  for (std::uint16_t unserved : {106, 108, 116}) {
    EXPECT_EQ(ids.count(unserved), 0u) << unserved;
  }
}

TEST(ResourceStoreTest, EveryRowServesItsFileUnchanged) {
  const FileStore& files = ResourceStore::Instance().files;
  EXPECT_TRUE(ResourceStore::Instance().filled);
  for (const BuiltinResource& row : BuiltinResourceTable()) {
    const std::string path(row.path);
    const Bytes expected = ReadResourceFile(path.substr(1));
    if (expected.empty()) {
      EXPECT_EQ(files.count(path), 0u) << path << " is empty";
      continue;
    }
    ASSERT_EQ(files.count(path), 1u) << path;
    EXPECT_EQ(files.at(path), expected) << path;
  }
}

TEST(ResourceStoreTest, UnservedResourcesAreInTheImage) {
  for (std::uint16_t id : {106, 108, 116}) {
    Bytes bytes;
    EXPECT_TRUE(LoadBuiltinResource(id, bytes)) << id;
    EXPECT_FALSE(bytes.empty()) << id;
  }
}

TEST(ResourceStoreTest, LoadBuiltinResourceLeavesOutputOnAMiss) {
  Bytes bytes{1, 2, 3};
  EXPECT_FALSE(LoadBuiltinResource(9999, bytes));
  EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
}

TEST(ResourceStoreTest, OneMissingResourceLeavesTheOtherRows) {
  FileStore store;
  FillBuiltinResources(store, [](std::uint16_t id, Bytes& out) {
    if (id == 114) return false;
    out.assign(1, static_cast<std::uint8_t>(id));
    return true;
  });
  EXPECT_EQ(store.size(), 13u);
  EXPECT_EQ(store.count("/script/view.js"), 0u);
  EXPECT_EQ(store.at("/css/app.css"), Bytes{104});
}

TEST(ResourceStoreTest, InstanceIsFilledOnce) {
  ResourceStore& first = ResourceStore::Instance();
  const std::size_t size = first.files.size();
  EXPECT_EQ(&ResourceStore::Instance(), &first);
  EXPECT_EQ(ResourceStore::Instance().files.size(), size);
}

}  // namespace
}  // namespace qvapkg
