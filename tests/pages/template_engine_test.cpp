#include "pages/template_engine.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qvapkg {
namespace {

constexpr std::optional<std::size_t> kNone = std::nullopt;

struct FillCase {
  const char* text;
  const char* name;
  const char* value;
  std::size_t start;
  std::string filled;
  std::optional<std::size_t> next;
};

TEST(FillTemplateTagTest, Table) {
  const FillCase cases[] = {
      // Insertions, with and without spaces around the "=".
      {"a {{= _.version}} b", "version", "V", 0, "a V b", 3},
      {"{{=_.v}}", "v", "X", 0, "X", 1},
      {"{{ =_.v}}", "v", "X", 0, "X", 1},
      {"{{  =  _.v}}!", "v", "XY", 0, "XY!", 2},
      {"a{{= _.v}}b", "v", "", 0, "ab", 1},
      {"\xEF\xBB\xBF{{= _.v}}", "v", "X", 0, "\xEF\xBB\xBFX", 4},
      // Only the first key at or after start is filled.
      {"{{= _.v}}{{= _.v}}", "v", "X", 0, "X{{= _.v}}", 1},
      {"{{= _.v}}{{= _.v}}", "v", "X", 5, "{{= _.v}}X", 10},
      // The opening may lie before start: it is searched backwards from
      // the key without limit.
      {"{{= _.v}}", "v", "X", 1, "X", 1},
      {"{{= _.v}}", "v", "X", 5, "{{= _.v}}", kNone},
      {"ab", "v", "X", 10, "ab", kNone},
      // Empty and blank heads end the search.
      {"{{_.version}}", "version", "V", 0, "{{_.version}}", kNone},
      {"{{   _.version}}", "version", "V", 0, "{{   _.version}}", kNone},
      // A space before "}}" means the key is not there at all.
      {"{{= _.version }}", "version", "V", 0, "{{= _.version }}", kNone},
      // Names are case-sensitive.
      {"{{= _.Version}}", "version", "V", 0, "{{= _.Version}}", kNone},
      // Malformed heads stay; the result is the offset behind the key.
      {"{{=\t_.version}}x", "version", "V", 0, "{{=\t_.version}}x", 15},
      {"{{\n= _.v}}", "v", "X", 0, "{{\n= _.v}}", 10},
      {"{{==_.v}}", "v", "X", 0, "{{==_.v}}", 9},
      {"{{= if _.v}}", "v", "X", 0, "{{= if _.v}}", 12},
      {"{{if if _.v}}", "v", "X", 0, "{{if if _.v}}", 13},
      {"{{iff _.v}}", "v", "X", 0, "{{iff _.v}}", 11},
      {"{{if_.v}}", "v", "X", 0, "{{if_.v}}", 9},
      {"{{IF _.v}}a{{/}}", "v", "true", 0, "{{IF _.v}}a{{/}}", 10},
      {"{{= _.a}} _.v}}", "v", "X", 0, "{{= _.a}} _.v}}", 15},
      // "if" with a space and then "=" is an insertion.
      {"{{if =_.v}}", "v", "X", 0, "X", 1},
      {"{{ if  = _.v}}", "v", "X", 0, "X", 1},
      // A key without any "{{" before it stays as text.
      {"_.v}} {{= _.v}}", "v", "X", 0, "_.v}} {{= _.v}}", 5},
      // Sections: kept for exactly "true", removed whole otherwise.
      {"<{{if _.topBar}}tabbar-root-top{{/}}>", "topBar", "true", 0,
       "<tabbar-root-top>", 16},
      {"<{{if _.topBar}}tabbar-root-top{{/}}>", "topBar", "false", 0, "<>", 1},
      {"<{{if _.topBar}}tabbar-root-top{{/}}>", "topBar", "", 0, "<>", 1},
      {"<{{if _.topBar}}tabbar-root-top{{/}}>", "topBar", "True", 0, "<>", 1},
      {"<{{if _.topBar}}tabbar-root-top{{/}}>", "topBar", "1", 0, "<>", 1},
      {"{{  if   _.v}}b{{/}}", "v", "true", 0, "b", 1},
      {"x{{if _.v}}body", "v", "true", 0, "x{{if _.v}}body", 11},
      // A body is not searched by the call that keeps it.
      {"{{if _.a}}{{= _.a}}{{/}}", "a", "true", 0, "{{= _.a}}", 9},
      // Sections do not nest: the outer one ends at the inner "{{/}}".
      {"{{if _.a}}1{{if _.b}}2{{/}}3{{/}}", "a", "true", 0,
       "1{{if _.b}}23{{/}}", 12},
      {"1{{if _.b}}23{{/}}", "b", "true", 1, "123", 3},
      {"{{if _.a}}1{{if _.b}}2{{/}}3{{/}}", "a", "false", 0, "3{{/}}", 0},
      // A value holding its own tag lands once; the next search starts
      // behind it.
      {"{{= _.v}}", "v", "{{= _.v}}", 0, "{{= _.v}}", 9},
  };
  for (const FillCase& c : cases) {
    std::string text = c.text;
    const std::optional<std::size_t> next =
        FillTemplateTag(text, c.name, c.value, c.start);
    EXPECT_EQ(text, c.filled) << c.text << " / " << c.name << " = " << c.value;
    EXPECT_EQ(next, c.next) << c.text << " / " << c.name << " = " << c.value;
  }
}

// Long texts, with the tag at every offset within a few search blocks and
// near misses of its key all around it.
TEST(FillTemplateTagTest, KeyAtAnyOffsetOfALongText) {
  const std::string near_misses = "_.v} _.w}} _v}} .v}} _.v }}{_.v{ }";
  std::string filler;
  while (filler.size() < 600) filler += near_misses;
  for (std::size_t offset = 0; offset <= 300; ++offset) {
    const std::string before = filler.substr(0, offset);
    const std::string after = filler.substr(offset);
    std::string text = before + "{{= _.v}}" + after;
    EXPECT_EQ(FillTemplateTag(text, "v", "X", offset / 2), offset + 1)
        << offset;
    EXPECT_EQ(text, before + "X" + after) << offset;

    // A bare key at the very end, searched from inside the text.
    std::string tail = filler.substr(0, offset) + "_.v}}";
    EXPECT_EQ(FillTemplateTag(tail, "v", "X", offset / 3), offset + 5)
        << offset;
  }
  std::string text = filler;
  EXPECT_EQ(FillTemplateTag(text, "v", "X", 0), std::nullopt);
  EXPECT_EQ(text, filler);
}

struct DisciplineCase {
  const char* text;
  const char* value;
  std::string first;
  std::string every;
};

TEST(FillDisciplinesTest, OnceAndEveryTag) {
  const DisciplineCase cases[] = {
      {"a{{= _.v}}b{{= _.v}}c{{= _.v}}", "X", "aXb{{= _.v}}c{{= _.v}}",
       "aXbXcX"},
      // A blank head ends the loop: later tags stay unfilled.
      {"{{= _.v}}|{{ _.v}}|{{= _.v}}", "X", "X|{{ _.v}}|{{= _.v}}",
       "X|{{ _.v}}|{{= _.v}}"},
      {"{{= _.v}}|{{_.v}}|{{= _.v}}", "X", "X|{{_.v}}|{{= _.v}}",
       "X|{{_.v}}|{{= _.v}}"},
      // A malformed tag or a bare key is stepped over.
      {"{{= _.v}}|{{=\t_.v}}|{{= _.v}}", "X", "X|{{=\t_.v}}|{{= _.v}}",
       "X|{{=\t_.v}}|X"},
      {"_.v}}{{= _.v}}", "X", "_.v}}{{= _.v}}", "_.v}}X"},
      // Each tag gets the value once, even when the value holds the tag.
      {"{{= _.v}}{{= _.v}}", "{{= _.v}}", "{{= _.v}}{{= _.v}}",
       "{{= _.v}}{{= _.v}}"},
      {"{{if _.v}}a{{/}}{{if _.v}}b{{/}}", "true", "a{{if _.v}}b{{/}}", "ab"},
      {"{{if _.v}}a{{/}}{{if _.v}}b{{/}}", "no", "{{if _.v}}b{{/}}", ""},
      {"no tags", "X", "no tags", "no tags"},
  };
  for (const DisciplineCase& c : cases) {
    std::string once = c.text;
    FillFirstTag(once, "v", c.value);
    EXPECT_EQ(once, c.first) << c.text;
    std::string every = c.text;
    FillEveryTag(every, "v", c.value);
    EXPECT_EQ(every, c.every) << c.text;
  }
}

// The every-tag discipline written as the plain loop over FillTemplateTag.
std::string FillEveryTagPlainly(std::string text, std::string_view name,
                                std::string_view value) {
  std::optional<std::size_t> next = 0;
  while (next) next = FillTemplateTag(text, name, value, *next);
  return text;
}

std::string FillEveryTagOf(std::string text, std::string_view name,
                           std::string_view value) {
  FillEveryTag(text, name, value);
  return text;
}

// FillEveryTag builds its result front to back instead of editing in place;
// every text, name and value below must come out as from the plain loop.
TEST(FillEveryTagTest, AgreesWithThePlainLoop) {
  const char* const texts[] = {
      "",
      "{{= _.v}}",
      "a{{= _.v}}b{{= _.v}}c",
      // Openings far back, before any key, and none at all.
      "{{= xxxxxxxxxxxxxxxxxxxxxxxx _.v}}_.v}}{{= _.v}}",
      "{{=                         _.v}}_.v}}_.v}}",
      "{{ if  =     _.v}}_.v}}{{=_.v}}_.v}}",
      "_.v}}_.v}}{{= _.v}}_.v}}",
      "{{{= _.v}}{{{{=_.v}}{{{{{",
      "{{= _.v}}}}{{= _.v}}",
      // A tag of the name with a longer name's key beside it.
      "{{= _.vv}}{{= _.v}}{{= _.vv}}_.v}}",
      "{{= _._.v}}{{= _.v}}",
      // Blank and empty heads end the loop.
      "{{= _.v}}{{ _.v}}{{= _.v}}",
      "{{= _.v}}{{_.v}}{{= _.v}}",
      "{{= _.v}}_.v}}{{= _.v}}",
      // Sections: terminated, unterminated, nested, side by side.
      "<{{if _.v}}body{{/}}>{{= _.v}}",
      "{{if _.v}}a{{/}}{{if _.v}}b{{/}}{{if _.v}}c",
      "{{if _.v}}1{{if _.v}}2{{/}}3{{/}}4",
      "{{if _.v}}{{= _.v}}{{/}}_.v}}",
      "{{if _.v}}{{{/}}{_.v}}",
      "{{if _.v}}x{{/}}{{if _.v}}",
      "{{if _.v}}_.v}}{{/}}_.v}}{{/}}",
      "{{if _.v}}{{ {{/}}_.v}}{{= _.v}}{{/}}",
      "{{if _.v}}{{/}}{{/}}{{if _.v}}{{/}}",
      "{{if _.v}}",
      // An opening that a fill removes exposes an earlier one.
      "{{= {{= _.v}}_.v}}",
      "{{if {{if _.v}}{{/}}_.v}}{{/}}",
      "{{= a{{=_.v}}_.v}}",
      "{{={{=_.v}}_.v}}_.v}}",
      "{{{= _.v}}_.v}}{{= _.v}}",
      // An opening made of a value's or a body's last "{" and the next one.
      "{{= _.v}}{= _.v}}",
      "{{if _.v}}a{{{/}}{= _.v}}",
      "{{{if _.v}}{= {{/}}_.v}}",
      // Keys left in a head: later keys of the same opening are malformed.
      "{{   x_.v}}_.v}}{{= _.v}}_.v}}_.v}}",
      "{{   i_.v}}_.v}}{{if _.v}}_.v}}{{/}}_.v}}",
      "{{if   _.v}}_.v}}{{if _.v}}_.v}}",
      // Malformed heads.
      "{{=\t_.v}}{{iff _.v}}{{if_.v}}{{= = _.v}}{{= _.v}}",
      "{{ = if _.v}}{{if if _.v}}{{i _.v}}{{= _.v}}",
  };
  const char* const values[] = {
      "X",     "",      "true",      "false", "{",    "{{",     "}}",
      "{{= ",  "{{if ", "{{= _.v}}", "_.v}}", "{{/}}", "{{= _.v", "=",
      " ",     "if ",   "truetrue",  "{{ ",  "1",
  };
  const char* const names[] = {"v", "vv", "", "_.v"};
  for (const char* text : texts) {
    for (const char* value : values) {
      for (const char* name : names) {
        EXPECT_EQ(FillEveryTagOf(text, name, value),
                  FillEveryTagPlainly(text, name, value))
            << text << " / " << name << " = " << value;
      }
    }
  }
}

// Texts made of the bytes and pieces that tags are made of, in random order.
TEST(FillEveryTagTest, AgreesWithThePlainLoopOnGeneratedTexts) {
  static constexpr std::string_view kPieces[] = {
      "{", "}", "_", ".", "=", " ", "i", "f", "/", "v", "x",
      "_.v}}", "_.v}}", "_.v}}", "{{", "if ", "{{/}}", "{{= ", "{{if ",
  };
  std::mt19937 random(20261222);
  const auto generate = [&](std::size_t max_pieces) {
    std::string text;
    for (std::size_t n = random() % (max_pieces + 1); n > 0; --n) {
      text += kPieces[random() % std::size(kPieces)];
    }
    return text;
  };
  static constexpr std::string_view kValues[] = {"true", " ", "=", "{", ""};
  for (int i = 0; i < 20000; ++i) {
    const std::string text = generate(24);
    const std::string value =
        i % 2 == 0 ? std::string(kValues[random() % std::size(kValues)])
                   : generate(3);
    EXPECT_EQ(FillEveryTagOf(text, "v", value),
              FillEveryTagPlainly(text, "v", value))
        << "text \"" << text << "\" value \"" << value << "\"";
  }
}

// The view page's fills, with the first value standing for a page frame.
std::vector<TagFill> ViewFills(std::string_view frame, std::string_view style,
                               std::string_view path) {
  return {{"inject_js", frame},
          {"version", "1.0.0.0", true},
          {"set_css_to_head_js", style},
          {"path", path}};
}

std::string FillTagsPlainly(std::string text, std::span<const TagFill> fills) {
  FillTags(text, fills);
  return text;
}

struct BulkyCase {
  const char* text;
  const char* frame;
  const char* style;
  bool copied_once;  // whether the frame stands alone
};

// Frames beside, inside and against the tags of later fills: those that
// stand alone are filled in last with the same result.
TEST(FillTagsAroundBulkyValueTest, Table) {
  const BulkyCase cases[] = {
      {"<{{= _.inject_js}}>{{= _.path}}", "var a=function(b){return {c:b}};",
       "s", true},
      // The frame in a head: malformed with the frame as with the stand-in.
      {"{{= {{= _.inject_js}} _.path}}", "var a=function(b){return {c:b}};",
       "s", true},
      {"{{= {{= _.inject_js}}_.path}}{{if _.set_css_to_head_js}}x{{/}}",
       "var a=function(b){return {c:b}};", "true", true},
      // A frame removed with the section it stands in.
      {"{{if _.path}}{{= _.inject_js}}{{/}}", "var a=function(b){return 1};",
       "", true},
      {"{{= _.inject_js}}", "var a=function(b){return 1};_.path}}", "", false},
      {"{{= _.inject_js}}", "var a=function(b){return {{c:b}}};", "", false},
      {"{{= _.inject_js}}", "var a=function(b){return 1;}/*{{/}}*/", "", false},
      // Edges that the bytes around could complete.
      {"{{= _.inject_js}}", "{var a=function(b){return 1;}", "", false},
      {"{{= _.inject_js}}", "var a=function(b){return 1;}{", "", false},
      {"{{= _.inject_js}}", "ath}}var a=function(b){return 1;}", "", false},
      {"{{= _.inject_js}}", "var a=function(b){return 1;}_.ve", "", false},
      {"{{= _.inject_js}}", "/}}var a=function(b){return 1;}", "", false},
      // Too short to tell, or only head bytes.
      {"{{= _.inject_js}}", "var a=1;", "", false},
      {"{{= _.inject_js}}", "  if  ==  if  if  =  if     ", "", false},
  };
  for (const BulkyCase& c : cases) {
    const std::vector<TagFill> fills = ViewFills(c.frame, c.style, "/p");
    EXPECT_EQ(BulkyValueStandsAlone(fills, 0), c.copied_once)
        << c.text << " / " << c.frame;
    if (!c.copied_once) continue;
    const std::optional<std::string> once =
        FillTagsAroundBulkyValue(c.text, fills, 0);
    ASSERT_TRUE(once.has_value()) << c.text;
    EXPECT_EQ(*once, FillTagsPlainly(c.text, fills))
        << c.text << " / " << c.frame;
  }
}

// Templates made of the pieces that tags are made of around the frame's
// tag, and frames whose edges are such pieces too; where the one-copy fill
// answers, it must answer as the plain sequence.
TEST(FillTagsAroundBulkyValueTest, AgreesWithThePlainFillsOnGeneratedTexts) {
  static constexpr std::string_view kTextPieces[] = {
      "{", "}", "_", ".", "=", " ", "if ", "/", "x", "{{", "}}", "{{/}}",
      "{{= ", "{{if ", "_.version}}", "_.path}}", "_.set_css_to_head_js}}",
      "{{if _.path}}", "{{= _.path}}", "{{if _.version}}", "{{= _.version}}",
      "{{= _.set_css_to_head_js}}", "_.path", "ath}}", "h}}", "{/}}",
      "\x01", "\xff",
  };
  static constexpr std::string_view kFrameEdges[] = {
      "{", "}", "}}", "/}}", "{/}}", "_", ".", "_.", "_.p", "_.pat", "ath}}",
      "h}}", "_.versio", "n}}", "=", " ", "if ", "x", "\x01",
  };
  static constexpr std::string_view kFrameMiddles[] = {
      "var a=1;", "{x:1}", "if (a) {}", "_.path", "{{", "{{/}}", "_.path}}",
      "=  ", "",
  };
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const auto generate = [&](std::span<const std::string_view> pieces,
                            std::size_t max_pieces) {
    std::string text;
    for (std::size_t n = random() % (max_pieces + 1); n > 0; --n) {
      text += pieces[random() % pieces.size()];
    }
    return text;
  };
  static constexpr std::string_view kStyles[] = {"true", "", "{", "}}", "s"};
  int copied_once = 0;
  for (int i = 0; i < 40000; ++i) {
    const std::string text = generate(kTextPieces, 8) + "{{= _.inject_js}}" +
                             generate(kTextPieces, 8);
    const std::string frame = generate(kFrameEdges, 2) +
                              "var frame = 'x'.repeat(22);" +
                              generate(kFrameMiddles, 2) +
                              generate(kFrameEdges, 2);
    const std::string style = i % 2 == 0
                                  ? std::string(kStyles[random() % 5])
                                  : generate(kTextPieces, 3);
    const std::string path = generate(kTextPieces, 2);
    const std::vector<TagFill> fills = ViewFills(frame, style, path);
    if (!BulkyValueStandsAlone(fills, 0)) continue;
    const std::optional<std::string> once =
        FillTagsAroundBulkyValue(text, fills, 0);
    if (!once) continue;  // no byte left to stand in
    ++copied_once;
    ASSERT_EQ(*once, FillTagsPlainly(text, fills))
        << "text \"" << text << "\" frame \"" << frame << "\" style \""
        << style << "\" path \"" << path << "\"";
  }
  // The generated frames must reach the one-copy path often enough to test
  // it.
  EXPECT_GT(copied_once, 4000);
}

TEST(FillTagsAroundBulkyValueTest, AnEveryTagValueNeverStandsAlone) {
  const std::string frame(64, 'x');
  const TagFill fills[] = {{"v", frame, true}};
  EXPECT_FALSE(BulkyValueStandsAlone(fills, 0));
}

}  // namespace
}  // namespace qvapkg
