/*
 * Checks one binding expression in two passes: the source is cut into tokens that keep their byte
 * offsets, then a recursive descent walks the tokens without building a tree or a value. The
 * parsing methods share pos_, the next unread token, and depth_, the nesting reached so far. A
 * method that meets a fault stores its place and text through Fail and returns false, and its
 * callers pass that false straight up, so the first fault is the one reported. Tokenizing has to
 * finish before the descent starts.
 */
#include "compiler/qvml_expression.h"

#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace qvapkg::compiler {
namespace {

// Numbers and strings are both kValue. Words such as true count as kName, since the grammar treats
// them like any other name.
enum class TokenKind { kValue, kName, kOperator };

struct Token {
  TokenKind kind;
  std::string text;
  std::size_t at;
};

// Longest first, so that "===" is not read as "==" and "=".
constexpr std::array<std::string_view, 24> kOperators = {
    "===", "!==", "==", "!=", "<=", ">=", "&&", "||", "<", ">", "+", "-",
    "*",   "/",   "%",  "!",  "?",  ":",  ".",  ",",  "(", ")", "[", "]"};

// The part of kOperators that may stand between two operands. The order is free here, as IsBinary
// compares whole tokens.
constexpr std::array<std::string_view, 15> kBinary = {
    "||", "&&", "==", "!=", "===", "!==", "<", "<=",
    ">",  ">=", "+",  "-",  "*",   "/",   "%"};

bool IsBinary(std::string_view op) {
  for (std::string_view b : kBinary) {
    if (b == op) return true;
  }
  return false;
}

class ExpressionChecker {
 public:
  explicit ExpressionChecker(const std::string& source) : source_(source) {}

  // A complete expression must use up the tokens: "a b" is fine up to a, then b is reported at
  // offset 2. On success offset and message stay as they were.
  bool Check(std::size_t& offset, std::string& message) {
    if (!Tokenize() || !Conditional()) {
      offset = error_at_;
      message = error_;
      return false;
    }
    if (pos_ < tokens_.size()) {
      offset = tokens_[pos_].at;
      message = "unexpected \"" + tokens_[pos_].text + "\"";
      return false;
    }
    return true;
  }

 private:
  bool Fail(std::size_t at, const std::string& message) {
    error_at_ = at;
    error_ = message;
    return false;
  }

  // Fails at the next unread token or, when the tokens have run out, at the end of the source: "a
  // +" is reported at offset 3.
  bool FailHere(const std::string& what) {
    return Fail(pos_ < tokens_.size() ? tokens_[pos_].at : source_.size(), what);
  }

  bool Tokenize() {
    std::size_t i = 0;
    while (i < source_.size()) {
      const auto c = static_cast<unsigned char>(source_[i]);
      // At the last byte next is 0, which is no digit, so a "." at the end becomes an operator.
      const auto next = i + 1 < source_.size() ? static_cast<unsigned char>(source_[i + 1]) : 0;
      if (std::isspace(c)) {
        ++i;
      } else if (std::isdigit(c) || (c == '.' && std::isdigit(next))) {
        // Digits, at most one ".", digits: "1.2.3" is a number and a member.
        const std::size_t start = i;
        const auto digits = [&] {
          while (i < source_.size() && std::isdigit(static_cast<unsigned char>(source_[i]))) ++i;
        };
        digits();
        if (i < source_.size() && source_[i] == '.') {
          ++i;
          digits();
        }
        // An exponent counts only with digits: "1e" is a number and a name.
        if (i < source_.size() && (source_[i] == 'e' || source_[i] == 'E')) {
          // j looks ahead and i follows only once a digit is found: "2e-3" is one token, while
          // "2e-" gives "2", "e" and "-".
          std::size_t j = i + 1;
          if (j < source_.size() && (source_[j] == '+' || source_[j] == '-')) ++j;
          if (j < source_.size() && std::isdigit(static_cast<unsigned char>(source_[j]))) {
            i = j;
            digits();
          }
        }
        tokens_.push_back({TokenKind::kValue, source_.substr(start, i - start), start});
      } else if (std::isalpha(c) || c == '_' || c == '$') {
        const std::size_t start = i;
        while (i < source_.size() && (std::isalnum(static_cast<unsigned char>(source_[i])) || source_[i] == '_' || source_[i] == '$')) ++i;
        tokens_.push_back({TokenKind::kName, source_.substr(start, i - start), start});
      } else if (c == '"' || c == '\'') {
        const std::size_t start = i++;
        while (i < source_.size() && source_[i] != static_cast<char>(c)) i += source_[i] == '\\' ? 2 : 1;
        // The loop skips two bytes at a backslash, so a backslash in the last place leaves i one
        // past the end. That is why the test is >= and not ==.
        if (i >= source_.size()) return Fail(start, "string is not closed");
        ++i;
        tokens_.push_back({TokenKind::kValue, source_.substr(start, i - start), start});
      } else {
        bool found = false;
        for (std::string_view op : kOperators) {
          // The first match in the table wins. A single "=" is in no entry, so "a = b" falls
          // through to the message about assignments.
          if (source_.compare(i, op.size(), op) == 0) {
            tokens_.push_back({TokenKind::kOperator, std::string(op), i});
            i += op.size();
            found = true;
            break;
          }
        }
        if (!found) {
          if (c == '=') return Fail(i, "assignments are not allowed");
          return Fail(i, std::string("unexpected \"") + source_[i] + "\"");
        }
      }
    }
    return true;
  }

  bool Peek(std::string_view op) const {
    return pos_ < tokens_.size() && tokens_[pos_].kind == TokenKind::kOperator &&
           tokens_[pos_].text == op;
  }

  bool Expect(std::string_view op) {
    if (!Peek(op)) return FailHere("expected \"" + std::string(op) + "\"");
    ++pos_;
    return true;
  }

  bool Primary() {
    if (pos_ >= tokens_.size()) return FailHere("expected a value");
    // The reference stays valid through the nested calls because tokens_ no longer grows once
    // Tokenize is done.
    const Token& token = tokens_[pos_++];
    if (token.kind != TokenKind::kOperator) return true;
    if (token.text == "(") return Nested(token.at) && Expect(")");
    if (token.text == "[") {
      // "[]" is accepted, and so is "[a,]": after the comma the loop sees the "]" and stops. In
      // "[a b]" the fault is a missing comma, reported at b.
      while (!Peek("]")) {
        if (!Nested(token.at)) return false;
        if (!Peek("]") && !Expect(",")) return false;
      }
      ++pos_;
      return true;
    }
    // Steps back so that FailHere points at this operator and not at the token after it.
    --pos_;
    return FailHere("unexpected \"" + token.text + "\"");
  }

  bool Member() {
    if (!Primary()) return false;
    // Suffixes chain to the left on whatever Primary accepted, so a.b[0].c takes three rounds. A
    // "(" here follows a finished value, which makes it a call and not a grouping.
    for (;;) {
      if (Peek(".")) {
        ++pos_;
        if (pos_ >= tokens_.size() || tokens_[pos_].kind != TokenKind::kName) {
          return FailHere("expected a member name after \".\"");
        }
        ++pos_;
      } else if (Peek("[")) {
        const std::size_t open = tokens_[pos_++].at;
        if (!Nested(open) || !Expect("]")) return false;
      } else if (Peek("(")) {
        return FailHere("calls are not allowed");
      } else {
        return true;
      }
    }
  }

  // Each prefix operator is one level of the view's evaluation, like a
  // parenthesis: a run of them counts against the same bound.
  bool Unary() {
    int prefixes = 0;
    while (Peek("!") || Peek("-") || Peek("+")) {
      if (depth_ + ++prefixes > kMaxExpressionNesting) {
        return Fail(tokens_[pos_].at, "the binding nests deeper than " +
                                          std::to_string(kMaxExpressionNesting) +
                                          " levels of (, [, ? and prefix operators; "
                                          "split it into simpler page data");
      }
      ++pos_;
    }
    return Member();
  }

  // Precedence does not change what is well formed, so one loop serves
  // every binary operator.
  bool Binary() {
    if (!Unary()) return false;
    while (pos_ < tokens_.size() && tokens_[pos_].kind == TokenKind::kOperator &&
           IsBinary(tokens_[pos_].text)) {
      // Each operand goes through Unary, so "a + -b" is well formed while "a + * b" fails at "*".
      ++pos_;
      if (!Unary()) return false;
    }
    return true;
  }

  bool Conditional() {
    if (!Binary()) return false;
    if (!Peek("?")) return true;
    // The condition stays at the current level, and both branches go one deeper. In "a ? b : c ? d
    // : e" the second "?" therefore counts as level two.
    const std::size_t question = tokens_[pos_++].at;
    return Nested(question) && Expect(":") && Nested(question);
  }

  // A conditional one level deeper, opened by the token at open.
  bool Nested(std::size_t open) {
    // depth_ moves by one per call, so equality is enough to catch the bound. It also bounds the
    // recursion of this checker, since a deeper Conditional is entered through here.
    if (depth_ == kMaxExpressionNesting) {
      return Fail(open, "the binding nests deeper than " +
                            std::to_string(kMaxExpressionNesting) +
                            " levels of (, [, ? and prefix operators; split it "
                            "into simpler page data");
    }
    ++depth_;
    const bool ok = Conditional();
    --depth_;
    return ok;
  }

  // A reference, so the source has to outlive the checker.
  const std::string& source_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::size_t error_at_ = 0;
  std::string error_;
};

}  // namespace

// A fresh checker serves one source: the tokens and positions are not reset between checks.
bool CheckExpression(const std::string& source, std::size_t& offset,
                     std::string& message) {
  ExpressionChecker checker(source);
  return checker.Check(offset, message);
}

}  // namespace qvapkg::compiler
