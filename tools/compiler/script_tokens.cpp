/*
 * Cuts a script into tokens in one pass from left to right. Run alternates between
 * SkipSpaceAndComments and Next, which picks a scan method by the first character; the scan moves
 * pos_ past what it read, and Add cuts the token there. The stack open_ holds the indices of
 * brackets not yet closed: it gives each token its depth and lets Close fill in the opener's
 * match. A scan that fails ends the run with no tokens at all.
 */
#include "compiler/script_tokens.h"

#include <array>
#include <string>

namespace qvapkg::compiler {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes of UTF-8 sequences count as name characters: names may hold any
// letter, and white space beyond ASCII (see SpaceAt) is told apart first.
bool IsNameChar(char c) {
  return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '$' || c == '\\' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The length of the white space or line end at pos beyond ASCII: no-break
// space, the byte-order mark, the line and paragraph separators; 0 if none.
std::size_t SpaceAt(std::string_view s, std::size_t pos) {
  constexpr std::array<std::string_view, 4> kSpaces = {"\xC2\xA0", "\xEF\xBB\xBF", "\xE2\x80\xA8",
                                                       "\xE2\x80\xA9"};
  for (std::string_view space : kSpaces) {
    if (s.compare(pos, space.size(), space) == 0) return space.size();
  }
  return 0;
}

// Names after which a "/" begins an expression, so a regular expression.
bool PrecedesExpression(std::string_view name) {
  constexpr std::array<std::string_view, 15> kNames = {
      "return", "typeof", "instanceof", "in", "of", "new", "delete", "void",
      "throw", "case", "do", "else", "yield", "await", "extends"};
  for (std::string_view keyword : kNames) {
    if (name == keyword) return true;
  }
  return false;
}

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view source) : s_(source) {}

  std::optional<std::vector<ScriptToken>> Run() {
    // A first line that begins with "#!" is skipped as no script. With no line end after it, find
    // gives npos and the loop does not run.
    if (s_.compare(0, 2, "#!") == 0) pos_ = s_.find('\n');
    while (pos_ < s_.size()) {
      if (!SkipSpaceAndComments()) return std::nullopt;
      // Space or a comment may have run to the end of the text, and Next reads s_[pos_] unchecked.
      if (pos_ >= s_.size()) break;
      if (!Next()) return std::nullopt;
    }
    if (!open_.empty()) return std::nullopt;
    // The tokens are moved out of the member, so a Tokenizer serves for one Run.
    return std::move(tokens_);
  }

 private:
  bool SkipSpaceAndComments() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++pos_;
      } else if (const std::size_t wide = SpaceAt(s_, pos_)) {
        pos_ += wide;
      } else if (s_.compare(pos_, 2, "//") == 0) {
        pos_ = s_.find('\n', pos_);
        if (pos_ == std::string_view::npos) pos_ = s_.size();
      } else if (s_.compare(pos_, 2, "/*") == 0) {
        const std::size_t end = s_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) return false;
        pos_ = end + 2;
      } else {
        return true;
      }
    }
    return true;
  }

  bool Next() {
    const std::size_t start = pos_;
    const char c = s_[pos_];
    if (IsNameChar(c) && !IsDigit(c)) {
      while (pos_ < s_.size() && IsNameChar(s_[pos_]) && SpaceAt(s_, pos_) == 0) ++pos_;
      return Add(TokenKind::kName, start);
    }
    if (c == '#' && pos_ + 1 < s_.size() && IsNameChar(s_[pos_ + 1])) {
      ++pos_;
      while (pos_ < s_.size() && IsNameChar(s_[pos_]) && SpaceAt(s_, pos_) == 0) ++pos_;
      return Add(TokenKind::kName, start);
    }
    if (IsDigit(c) || (c == '.' && pos_ + 1 < s_.size() && IsDigit(s_[pos_ + 1]))) {
      ScanNumber();
      return Add(TokenKind::kNumber, start);
    }
    if (c == '\'' || c == '"') return ScanString(c) && Add(TokenKind::kString, start);
    if (c == '`') {
      ++pos_;
      return ScanTemplatePiece(start);
    }
    if (c == '/' && RegexMayStart()) return ScanRegex() && Add(TokenKind::kRegex, start);
    if (c == '(' || c == '[' || c == '{') {
      ++pos_;
      Add(TokenKind::kPunctuator, start);
      // The bracket goes on the stack after Add, so it has the depth of what surrounds it: "(a)"
      // gives depths 0, 1, 0.
      open_.push_back(tokens_.size() - 1);
      return true;
    }
    if (c == ')' || c == ']' || c == '}') return Close(c);
    // Other operators come out one character at a time. "++" and "--" must stay whole: after a
    // lone "+", RegexMayStart would take the "/" in "a++ / b" for a regular expression.
    for (std::string_view punctuator : {"...", "?.", "++", "--", "=>"}) {
      // "a?.5:b" is a conditional, not an optional chain.
      if (s_.compare(pos_, punctuator.size(), punctuator) == 0 &&
          !(punctuator == "?." && pos_ + 2 < s_.size() && IsDigit(s_[pos_ + 2]))) {
        pos_ += punctuator.size();
        return Add(TokenKind::kPunctuator, start);
      }
    }
    ++pos_;
    return Add(TokenKind::kPunctuator, start);
  }

  // Returns true in every case, so that callers can chain it after a scan. match stays 0 until
  // Close sets it on an opening bracket.
  bool Add(TokenKind kind, std::size_t start) {
    tokens_.push_back(ScriptToken{kind, s_.substr(start, pos_ - start), open_.size(), 0});
    return true;
  }

  bool Close(char c) {
    if (open_.empty()) return false;
    ScriptToken& opening = tokens_[open_.back()];
    const char expected = opening.kind == TokenKind::kTemplate ? '}'
                          : opening.text == "(" ? ')'
                          : opening.text == "[" ? ']'
                                                : '}';
    if (c != expected) return false;
    const std::size_t start = pos_;
    ++pos_;
    if (opening.kind == TokenKind::kTemplate) {
      // The substitution ends and the template goes on.
      opening.match = tokens_.size();
      open_.pop_back();
      // start is at the "}", so the piece begins with it: `a${b}c` gives "`a${", "b" and "}c`",
      // and the first one's match is 2.
      return ScanTemplatePiece(start);
    }
    // The closing token is added next, so its index is the present size. This must be written
    // before Add, which may move the vector's storage and leave the reference dangling.
    opening.match = tokens_.size();
    open_.pop_back();
    return Add(TokenKind::kPunctuator, start);
  }

  void ScanNumber() {
    // 0x1F goes this way, with any final "n"; 0n and 0e5 are decimal and go on below.
    if (s_[pos_] == '0' && pos_ + 1 < s_.size() && IsAsciiLetter(s_[pos_ + 1]) &&
        s_[pos_ + 1] != 'e' && s_[pos_ + 1] != 'E' && s_[pos_ + 1] != 'n') {
      pos_ += 2;  // 0x, 0o, 0b
      while (pos_ < s_.size() && (IsAsciiLetter(s_[pos_]) || IsDigit(s_[pos_]) || s_[pos_] == '_')) ++pos_;
      return;
    }
    auto digits = [&] {
      while (pos_ < s_.size() && (IsDigit(s_[pos_]) || s_[pos_] == '_')) ++pos_;
    };
    digits();
    // ".5e3" gets here with no digits read yet; in "1..toString()" the second dot is left for the
    // next token.
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      digits();
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      digits();
    }
    if (pos_ < s_.size() && s_[pos_] == 'n') ++pos_;
  }

  bool ScanString(char quote) {
    for (++pos_; pos_ < s_.size(); ++pos_) {
      const char c = s_[pos_];
      if (c == quote) {
        ++pos_;
        return true;
      }
      if (c == '\n' || c == '\r') return false;
      if (c == '\\') {
        // The loop's own ++pos_ steps over the escaped character, so an escaped quote or line
        // break does not end the string; a CR LF pair needs one step more.
        ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n') ++pos_;
      }
    }
    return false;
  }

  // From just after a "`" or a substitution's "}" to the template's end or
  // its next "${", which opens a bracket.
  bool ScanTemplatePiece(std::size_t start) {
    for (; pos_ < s_.size(); ++pos_) {
      const char c = s_[pos_];
      if (c == '\\') {
        ++pos_;
      } else if (c == '`') {
        ++pos_;
        return Add(TokenKind::kTemplate, start);
      } else if (c == '$' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '{') {
        pos_ += 2;
        Add(TokenKind::kTemplate, start);
        open_.push_back(tokens_.size() - 1);
        return true;
      }
    }
    return false;
  }

  // Judges by the last token: after a value, as in "a / b", the "/" divides; after an operator, as
  // in "x = /b/", or at the start of the text, a regular expression begins.
  bool RegexMayStart() const {
    if (tokens_.empty()) return true;
    const ScriptToken& last = tokens_.back();
    switch (last.kind) {
      case TokenKind::kName:
        return PrecedesExpression(last.text);
      case TokenKind::kString:
      case TokenKind::kNumber:
      case TokenKind::kRegex:
        return false;
      case TokenKind::kTemplate:
        // A piece that ends in "${" awaits an expression; one that ends in "`" is a finished
        // value.
        return last.text.back() != '`';
      case TokenKind::kPunctuator:
        return last.text != ")" && last.text != "]" && last.text != "}" && last.text != "++" &&
               last.text != "--";
    }
    return true;
  }

  bool ScanRegex() {
    // Inside a class a "/" is an ordinary character: "/[/]/" is one regular expression.
    bool in_class = false;
    for (++pos_; pos_ < s_.size(); ++pos_) {
      const char c = s_[pos_];
      if (c == '\n' || c == '\r') return false;
      if (c == '\\') {
        ++pos_;
      } else if (c == '[') {
        in_class = true;
      } else if (c == ']') {
        in_class = false;
      } else if (c == '/' && !in_class) {
        ++pos_;
        while (pos_ < s_.size() && IsAsciiLetter(s_[pos_])) ++pos_;
        return true;
      }
    }
    return false;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::vector<ScriptToken> tokens_;
  std::vector<std::size_t> open_;  // the indices of the open brackets
};

}  // namespace

std::optional<std::vector<ScriptToken>> TokenizeScript(std::string_view source) {
  return Tokenizer(source).Run();
}

}  // namespace qvapkg::compiler
