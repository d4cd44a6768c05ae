#include "pages/script_literals.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <random>
#include <string>

namespace qvapkg {
namespace {

TEST(ScriptStringContentTest, EscapesWhatCouldEndTheStringOrTheScript) {
  const std::pair<std::string, std::string> cases[] = {
      {"pages/index/index", "pages/index/index"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a'b", "a\\'b"},
      {"a\"b", "a\\\"b"},
      {"a\\", "a\\\\"},
      {"</script><script>x()</script>", "\\x3c/script>\\x3cscript>x()\\x3c/script>"},
      {"{{= _.ip}}", "{{= _.ip}}"},
      {"a\nb\rc\td\x01", "a\\x0ab\\x0dc\\x09d\\x01"},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u2028b\\u2029"},
      // Other characters of that lead byte pass as they are, a cut one too.
      {"\xE2\x80\xA6\xE2\x80", "\xE2\x80\xA6\xE2\x80"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ScriptStringContent(text), expected) << text;
}

// Parses json with the reader the library uses.
Json::Value Parsed(const std::string& json) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(reader->parse(json.data(), json.data() + json.size(), &value, &errors)) << json << errors;
  return value;
}

TEST(ScriptSafeJsonTest, LeavesNoScriptEndAndDenotesTheSameValue) {
  const std::string cases[] = {
      R"({"a":"</script><script>x()</script>","b":{"c":[1,{"d":"{{= _.root}}"}]}})",
      R"({"t":"{{{{if _.topBar}}x{{/}}","u":"<!--","v":"\\{{"})",
      R"([{"a":{}},{}])",
      R"("plain")",
  };
  for (const std::string& json : cases) {
    const std::string safe = ScriptSafeJson(json);
    EXPECT_EQ(safe.find('<'), std::string::npos) << safe;
    EXPECT_EQ(Parsed(safe), Parsed(json)) << safe;
  }
  EXPECT_EQ(ScriptSafeJson(R"({"a":[1,2],"b":{"c":"d"}})"), R"({"a":[1,2],"b":{"c":"d"}})");
}

TEST(ScriptSafeJsonTest, RandomStringsKeepTheirValue) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  const std::string alphabet = "<{}>/\\\"!-a ";
  for (int round = 0; round < 500; ++round) {
    Json::Value value(Json::objectValue);
    for (int member = 0; member < 4; ++member) {
      std::string text;
      for (int n = static_cast<int>(random() % 12); n > 0; --n) text += alphabet[random() % alphabet.size()];
      value[text] = text;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const std::string json = Json::writeString(writer, value);
    const std::string safe = ScriptSafeJson(json);
    ASSERT_EQ(Parsed(safe), value) << "seed " << seed << ": " << json;
    ASSERT_EQ(safe.find('<'), std::string::npos) << "seed " << seed << ": " << safe;
  }
}

}  // namespace
}  // namespace qvapkg
