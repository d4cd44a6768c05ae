/*
 * Compares CompileQvmlOnce, which may reuse earlier results, with CompileQvml on the same random
 * input. Names, texts and options are drawn from small sets so that they recur within a build and
 * across builds, and both functions must agree on result, tree and errors.
 */
#include "compiler/parsed_qvml_cache.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qvapkg::compiler {
namespace {

// Over builds of random templates, some of them broken, some the same as
// before, the cache gives what parsing afresh gives: the tree, the result
// and the errors.
TEST(ParsedQvmlCacheTest, GivesWhatParsingAfreshGives) {
  // The seed differs from run to run; the trace prints it on failure so that the run can be
  // repeated.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::vector<std::string> pieces = {
      "<view>{{a}}</view>", "<text class=\"t\">b</text>", "<card n=\"{{n}}\"/>", "<slot/>",
      "<view qv:for=\"{{list}}\">{{item}}</view>", "<view>{{a</view>", "<view>", "</text>"};
  QvmlOptions page;
  QvmlOptions component;
  component.in_component = true;
  component.components = {{"card", "components/card/card"}};
  for (int build = 0; build < 200; ++build) {
    StartParsingTemplates();
    for (int file = 0; file < 3; ++file) {
      std::string text;
      // Counting down to 0 inclusive joins one to four pieces: a draw of 3 runs for 3, 2, 1 and 0.
      for (int i = random() % 4; i >= 0; --i) text += pieces[random() % pieces.size()];
      const QvmlOptions& options = random() % 2 ? page : component;
      const std::string name = "pages/p" + std::to_string(random() % 3) + ".qvml";
      SCOPED_TRACE(name + ": " + text);
      // The second pass repeats the same name, text and options within one build, where a stored
      // result can be taken.
      for (int again = 0; again < 2; ++again) {
        Json::Value cached;
        Json::Value fresh;
        CompileErrors cached_errors;
        CompileErrors fresh_errors;
        const bool cached_ok = CompileQvmlOnce(name, text, cached, cached_errors, options);
        const bool fresh_ok = CompileQvml(name, text, fresh, fresh_errors, options);
        ASSERT_EQ(cached_ok, fresh_ok);
        if (fresh_ok) {
          EXPECT_EQ(cached, fresh);
        }
        ASSERT_EQ(cached_errors.size(), fresh_errors.size());
        for (std::size_t i = 0; i < fresh_errors.size(); ++i) {
          EXPECT_EQ(FormatCompileError(cached_errors[i]), FormatCompileError(fresh_errors[i]));
        }
      }
    }
  }
}

}  // namespace
}  // namespace qvapkg::compiler
