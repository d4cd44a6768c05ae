// The words of a command line the tool tells a person to paste into a
// Windows shell: plain ones as they are, others in double quotes that the C
// runtime reads back as the same text.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace qvapkg::tool {
namespace {

TEST(ShellWordTest, QuotesWhatTheCommandLineWouldSplit) {
  struct Case {
    std::string text;
    std::string word;
  };
  const Case cases[] = {
      {"my-app", "my-app"},
      {"C:\\Users\\ana\\shop_2.0", "C:\\Users\\ana\\shop_2.0"},
      {"приложение\\ストア", "приложение\\ストア"},
      {"C:\\Users\\ana\\my app", "\"C:\\Users\\ana\\my app\""},
      {"", "\"\""},
      // A closing quote after a backslash would be read as a quote.
      {"my app\\", "\"my app\\\\\""},
      {"my app\\\\", "\"my app\\\\\\\\\""},
      {"a&b", "\"a&b\""},
      {"%USERPROFILE%\\app", "\"%USERPROFILE%\\app\""},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(ShellWord(test.text), test.word) << test.text;
  }
}

TEST(ShellWordTest, TheCommandLineParserReadsEachWordBack) {
  for (const std::wstring& text : {std::wstring(L"my app\\"), std::wstring(L"C:\\a b\\c\\\\"),
                                   std::wstring(L"plain")}) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        size, nullptr, nullptr);
    const std::string word = ShellWord(narrow);
    const std::wstring line = L"qvapkg " + std::wstring(word.begin(), word.end());
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(arguments, nullptr);
    ASSERT_EQ(count, 2) << word;
    EXPECT_EQ(std::wstring(arguments[1]), text) << word;
    LocalFree(arguments);
  }
}

}  // namespace
}  // namespace qvapkg::tool
