/*
 * Pins down which app keys IsHostLabel accepts and when SameKey takes two keys for one, each from
 * a table whose failing row is named in the output.
 */
#include "util/app_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvapkg::tool {
namespace {

TEST(AppKeyTest, KeysMustBeHostLabels) {
  for (const char* key : {"hello", "a", "my-app", "my_app", "App2"}) {
    EXPECT_TRUE(IsHostLabel(key)) << key;
  }
  // A hyphen may stand inside a key but not at either end, and 64 characters are one more than a
  // DNS label may have.
  for (const std::string& key : std::vector<std::string>{
           "", "-app", "app-", "a.b", "a/b", "..", "a b", std::string(64, 'a')}) {
    EXPECT_FALSE(IsHostLabel(key)) << key;
  }
}

TEST(AppKeyTest, KeysCompareWithoutRegardToCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Only letter case is ignored: a shared prefix is not enough, and "-" and "_" stay different.
  for (const Case& test : std::vector<Case>{{"hello", "hello", true},
                                            {"Hello", "hELLO", true},
                                            {"hello", "hello2", false},
                                            {"hello", "hell", false},
                                            {"", "", true},
                                            {"a-b", "a_b", false}}) {
    EXPECT_EQ(SameKey(test.a, test.b), test.same) << test.a << " / " << test.b;
  }
}

}  // namespace
}  // namespace qvapkg::tool
