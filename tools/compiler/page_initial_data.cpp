#include "compiler/page_initial_data.h"

#include <json/value.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "compiler/script_text.h"
#include "compiler/script_tokens.h"
#include "rules/config_nesting.h"

namespace qvapkg::compiler {
namespace {

using Tokens = std::vector<ScriptToken>;

bool Is(const ScriptToken& token, std::string_view punctuator) {
  return token.kind == TokenKind::kPunctuator && token.text == punctuator;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The code unit or point of a \x or \u escape whose letter is at s[i];
// i moves to the escape's last character.
std::optional<std::uint32_t> EscapedCode(std::string_view s, std::size_t& i) {
  std::size_t from = i + 1;
  std::size_t digits = s[i] == 'x' ? 2 : 4;
  const bool braced = s[i] == 'u' && from < s.size() && s[from] == '{';
  if (braced) {
    const std::size_t close = s.find('}', from);
    if (close == std::string_view::npos || close == from + 1 || close - from - 1 > 6) return std::nullopt;
    ++from;
    digits = close - from;
  }
  if (from + digits > s.size()) return std::nullopt;
  std::uint32_t code = 0;
  for (std::size_t k = from; k < from + digits; ++k) {
    const int value = HexValue(s[k]);
    if (value < 0) return std::nullopt;
    code = code * 16 + static_cast<std::uint32_t>(value);
  }
  i = from + digits - (braced ? 0 : 1);
  if (code > 0x10FFFF) return std::nullopt;
  return code;
}

// The text a quoted string literal stands for, as UTF-8; nothing for a
// legacy octal escape or a lone surrogate, which UTF-8 cannot hold.
std::optional<std::string> StringValue(std::string_view quoted) {
  const std::string_view s = quoted.substr(1, quoted.size() - 2);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      case '0':
        if (i + 1 < s.size() && IsDigit(s[i + 1])) return std::nullopt;
        out += '\0';
        break;
      case '\r':
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        break;
      case '\n': break;
      case 'x':
      case 'u': {
        std::optional<std::uint32_t> code = EscapedCode(s, i);
        if (!code) return std::nullopt;
        if (*code >= 0xD800 && *code <= 0xDBFF) {
          // A pair of \u escapes makes one code point.
          std::size_t next = i + 2;
          if (i + 2 >= s.size() || s[i + 1] != '\\' || s[i + 2] != 'u') return std::nullopt;
          std::optional<std::uint32_t> low = EscapedCode(s, next);
          if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
          code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
          i = next;
        } else if (*code >= 0xDC00 && *code <= 0xDFFF) {
          return std::nullopt;
        }
        AppendUtf8(*code, out);
        break;
      }
      default:
        if (IsDigit(s[i])) return std::nullopt;
        // The line and paragraph separators continue the line like \n;
        // any other character stands for itself.
        if (s.compare(i, 3, "\xE2\x80\xA8") == 0 || s.compare(i, 3, "\xE2\x80\xA9") == 0) {
          i += 2;
        } else {
          out += s[i];
        }
    }
  }
  return out;
}

// A number literal, with a minus before it or not, as JSON text that
// parses to the same value; nothing for BigInts, legacy octal and what
// is not finite.
std::optional<std::string> NumberJson(std::string_view text, bool negative) {
  std::string digits;
  for (char c : text) {
    if (c != '_') digits += c;
  }
  if (digits.empty() || digits.back() == 'n') return std::nullopt;
  std::string out = negative ? "-" : "";
  if (digits.size() > 1 && digits[0] == '0' && !IsDigit(digits[1]) && digits[1] != '.' &&
      digits[1] != 'e' && digits[1] != 'E') {
    const char prefix = static_cast<char>(digits[1] | 0x20);
    const std::uint64_t base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 0;
    if (base == 0 || digits.size() == 2) return std::nullopt;
    constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
    std::uint64_t value = 0;
    for (std::size_t i = 2; i < digits.size(); ++i) {
      const int digit = HexValue(digits[i]);
      if (digit < 0 || static_cast<std::uint64_t>(digit) >= base) return std::nullopt;
      if (value > (kExact - static_cast<std::uint64_t>(digit)) / base) return std::nullopt;
      value = value * base + static_cast<std::uint64_t>(digit);
    }
    return out + std::to_string(value);
  }
  if (digits.size() > 1 && digits[0] == '0' && IsDigit(digits[1])) return std::nullopt;
  std::size_t i = 0;
  std::string json;
  while (i < digits.size() && IsDigit(digits[i])) json += digits[i++];
  if (json.empty()) json = "0";
  if (i < digits.size() && digits[i] == '.') {
    std::string fraction;
    for (++i; i < digits.size() && IsDigit(digits[i]); ++i) fraction += digits[i];
    if (!fraction.empty()) json += "." + fraction;
  }
  if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
    json += 'e';
    ++i;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) json += digits[i++];
    if (i >= digits.size() || !IsDigit(digits[i])) return std::nullopt;
    while (i < digits.size() && IsDigit(digits[i])) json += digits[i++];
  }
  if (i != digits.size()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(json.data(), json.data() + json.size(), value);
  if (error != std::errc() || end != json.data() + json.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return out + json;
}

// The name a member's key token gives, or nothing when it is not a plain
// name, string or small integer.
std::optional<std::string> KeyName(const ScriptToken& token) {
  switch (token.kind) {
    case TokenKind::kName:
      if (token.text.find('\\') != std::string_view::npos || token.text[0] == '#') return std::nullopt;
      return std::string(token.text);
    case TokenKind::kString:
      return StringValue(token.text);
    case TokenKind::kNumber:
      // Written as JavaScript writes the number back, so the same name.
      if (token.text.size() > 15 || (token.text.size() > 1 && token.text[0] == '0')) return std::nullopt;
      for (char c : token.text) {
        if (!IsDigit(c)) return std::nullopt;
      }
      return std::string(token.text);
    default:
      return std::nullopt;
  }
}

std::string QuotedJson(const std::string& text) { return CompactJson(Json::Value(text)); }

// Reads one literal from tokens [at, end) into JSON text.
class LiteralReader {
 public:
  LiteralReader(const Tokens& tokens, std::size_t at, std::size_t end)
      : tokens_(tokens), at_(at), end_(end) {}

  std::optional<std::string> ReadAll() {
    std::string out;
    if (!Value(0, out) || at_ != end_) return std::nullopt;
    return out;
  }

 private:
  bool Value(int depth, std::string& out) {
    if (at_ >= end_ || depth >= kMaxConfigNesting) return false;
    const ScriptToken& token = tokens_[at_];
    if (Is(token, "{")) return Members(depth, out);
    if (Is(token, "[")) return Elements(depth, out);
    if (token.kind == TokenKind::kString) {
      std::optional<std::string> text = StringValue(token.text);
      if (!text) return false;
      out += QuotedJson(*text);
      ++at_;
      return true;
    }
    if (token.kind == TokenKind::kName &&
        (token.text == "true" || token.text == "false" || token.text == "null")) {
      out += token.text;
      ++at_;
      return true;
    }
    const bool negative = Is(token, "-");
    if (negative) ++at_;
    if (at_ >= end_ || tokens_[at_].kind != TokenKind::kNumber) return false;
    std::optional<std::string> number = NumberJson(tokens_[at_].text, negative);
    if (!number) return false;
    out += *number;
    ++at_;
    return true;
  }

  // An object; its members keep their order and repeats, so that
  // JSON.parse builds it as the script would.
  bool Members(int depth, std::string& out) {
    const std::size_t close = tokens_[at_++].match;
    out += '{';
    for (bool first = true; at_ < close; first = false) {
      // A "__proto__" key sets the object's prototype in a script but
      // makes a member in JSON.
      std::optional<std::string> key = KeyName(tokens_[at_]);
      if (!key || *key == "__proto__" || ++at_ >= close || !Is(tokens_[at_], ":")) return false;
      ++at_;
      if (!first) out += ',';
      out += QuotedJson(*key);
      out += ':';
      if (!Value(depth + 1, out) || !NextOrEnd(close)) return false;
    }
    ++at_;
    out += '}';
    return true;
  }

  bool Elements(int depth, std::string& out) {
    const std::size_t close = tokens_[at_++].match;
    out += '[';
    for (bool first = true; at_ < close; first = false) {
      if (!first) out += ',';
      if (!Value(depth + 1, out) || !NextOrEnd(close)) return false;
    }
    ++at_;
    out += ']';
    return true;
  }

  // After a member or element: its comma, or the end of its container.
  bool NextOrEnd(std::size_t close) {
    if (at_ == close) return true;
    if (!Is(tokens_[at_], ",")) return false;
    ++at_;
    return true;
  }

  const Tokens& tokens_;
  std::size_t at_;
  std::size_t end_;
};

// The index just past the member that starts at "at" of an object closed
// at "close": at its comma or at the close.
std::size_t MemberEnd(const Tokens& tokens, std::size_t at, std::size_t close) {
  while (at < close && !Is(tokens[at], ",")) {
    const ScriptToken& token = tokens[at];
    const bool opens = Is(token, "(") || Is(token, "[") || Is(token, "{");
    const bool opens_substitution = token.kind == TokenKind::kTemplate &&
                                    token.text.size() >= 2 &&
                                    token.text.substr(token.text.size() - 2) == "${";
    // A substitution leads to the template's next piece, which may open
    // another.
    at = opens ? token.match + 1 : opens_substitution ? token.match : at + 1;
  }
  return at;
}

bool IsModifier(std::string_view name) {
  return name == "get" || name == "set" || name == "async" || name == "static";
}

// The tokens [first, second) of the value of the data member of the
// object at "open", "open" itself for an object without one, or nothing
// when a member may make or change data in a way tokens cannot tell.
std::optional<std::pair<std::size_t, std::size_t>> DataMember(const Tokens& tokens, std::size_t open) {
  const std::size_t close = tokens[open].match;
  std::optional<std::pair<std::size_t, std::size_t>> data;
  for (std::size_t at = open + 1; at < close;) {
    const std::size_t end = MemberEnd(tokens, at, close);
    std::size_t key = at;
    while (key + 1 < end && ((tokens[key].kind == TokenKind::kName && IsModifier(tokens[key].text) &&
                              !Is(tokens[key + 1], ":") && !Is(tokens[key + 1], "(")) ||
                             Is(tokens[key], "*"))) {
      ++key;
    }
    std::optional<std::string> name = KeyName(tokens[key]);
    if (!name) return std::nullopt;  // spread, computed key or odd name
    if (*name == "data") {
      if (data || key != at || key + 2 >= end || !Is(tokens[key + 1], ":")) return std::nullopt;
      data = std::make_pair(key + 2, end);
    }
    at = end + 1;
  }
  if (!data) return std::make_pair(open, open);
  return data;
}

}  // namespace

std::optional<std::string> FindPageInitialData(std::string_view script) {
  const std::optional<Tokens> tokens = TokenizeScript(script);
  if (!tokens) return std::nullopt;
  const Tokens& t = *tokens;
  // The one place the script names Page, which must be the call of the
  // runtime's Page: another mention may wrap or replace it.
  std::size_t call = t.size();
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != TokenKind::kName || t[i].text != "Page") continue;
    if (call != t.size()) return std::nullopt;
    call = i;
  }
  if (call + 2 >= t.size() || t[call].depth != 0 || !Is(t[call + 1], "(") || !Is(t[call + 2], "{") ||
      (call > 0 && (Is(t[call - 1], ".") || Is(t[call - 1], "?.")))) {
    return std::nullopt;
  }
  const auto data = DataMember(t, call + 2);
  if (!data) return std::nullopt;
  if (data->first == data->second) return std::string("{}");
  if (!Is(t[data->first], "{")) return std::nullopt;
  return LiteralReader(t, data->first, data->second).ReadAll();
}

}  // namespace qvapkg::compiler
