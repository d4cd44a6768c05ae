#include "pages/template_engine.h"

#include <cstring>

namespace qvapkg {
namespace {

constexpr std::size_t kOpeningSize = 2;  // "{{"
constexpr std::string_view kSectionEnd = "{{/}}";
constexpr std::string_view kKeyPrefix = "_.";
constexpr std::string_view kKeySuffix = "}}";
constexpr std::string_view kTrueValue = "true";

// The first needle at or after from.  A page can hold a script of
// megabytes, full of the bytes that a byte-by-byte scan stops at ("_", "{",
// "}"), so whole blocks are first tested for a needle's first two bytes and
// last byte at once, a loop that compilers turn into vector instructions.
std::size_t Find(std::string_view text, std::string_view needle,
                 std::size_t from) {
  const std::size_t n = needle.size();
  if (n < 3 || from > text.size() || text.size() - from < n) {
    return text.find(needle, from);
  }
  const char* bytes = text.data();
  const std::size_t stop = text.size() - n + 1;  // candidates lie below
  const char first = needle[0];
  const char second = needle[1];
  const char last = needle[n - 1];
  const auto matches = [&](std::size_t at) {
    return bytes[at] == first && bytes[at + 1] == second &&
           bytes[at + n - 1] == last &&
           std::memcmp(bytes + at + 2, needle.data() + 2, n - 3) == 0;
  };

  constexpr std::size_t kBlock = 128;
  std::size_t at = from;
  for (; stop - at >= kBlock; at += kBlock) {
    const char* block = bytes + at;
    unsigned char candidate = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
      candidate |= static_cast<unsigned char>((block[i] == first) &
                                              (block[i + 1] == second) &
                                              (block[i + n - 1] == last));
    }
    if (candidate == 0) continue;
    for (std::size_t i = at; i < at + kBlock; ++i) {
      if (matches(i)) return i;
    }
  }
  for (; at < stop; ++at) {
    if (matches(at)) return at;
  }
  return std::string_view::npos;
}

// The last "{{" that begins before offset, however far back.
std::size_t FindOpeningBefore(std::string_view text, std::size_t offset) {
  for (std::size_t at = offset; at-- > 0;) {
    if (text[at] == '{' && text[at + 1] == '{') {
      return at;
    }
  }
  return std::string_view::npos;
}

enum class HeadKind { kMalformed, kBlank, kInsertion, kSection };

// Reads the bytes between "{{" and the key.  Only the space byte is blank;
// "if " may come first and "=" after it, never the other way round.
HeadKind ReadHead(std::string_view head) {
  bool insertion = false;
  bool section = false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    const char c = head[i];
    if (c == ' ') continue;
    if (c == '=') {
      if (insertion) return HeadKind::kMalformed;
      insertion = true;
      continue;
    }
    if (head.substr(i, 3) == "if ") {
      if (section || insertion) return HeadKind::kMalformed;
      section = true;
      i += 2;  // the loop steps over the space
      continue;
    }
    return HeadKind::kMalformed;
  }
  if (insertion) return HeadKind::kInsertion;
  if (section) return HeadKind::kSection;
  return HeadKind::kBlank;
}

}  // namespace

std::optional<std::size_t> FillTemplateTag(std::string& text,
                                           std::string_view name,
                                           std::string_view value,
                                           std::size_t start) {
  std::string key;
  key.reserve(kKeyPrefix.size() + name.size() + kKeySuffix.size());
  key.append(kKeyPrefix).append(name).append(kKeySuffix);

  const std::size_t key_at = Find(text, key, start);
  if (key_at == std::string::npos) return std::nullopt;
  const std::size_t key_end = key_at + key.size();

  const std::size_t open_at = FindOpeningBefore(text, key_at);
  if (open_at == std::string::npos) return key_end;
  const std::size_t head_at = open_at + kOpeningSize;
  if (head_at >= key_at) return std::nullopt;

  const std::string_view head =
      std::string_view(text).substr(head_at, key_at - head_at);
  switch (ReadHead(head)) {
    case HeadKind::kMalformed:
      return key_end;
    case HeadKind::kBlank:
      return std::nullopt;
    case HeadKind::kInsertion:
      text.replace(open_at, key_end - open_at, value);
      return open_at + value.size();
    case HeadKind::kSection:
      break;
  }

  const std::size_t end_at = Find(text, kSectionEnd, key_end);
  if (end_at == std::string::npos) return key_end;
  if (value != kTrueValue) {
    text.erase(open_at, end_at + kSectionEnd.size() - open_at);
    return open_at;
  }
  // Keep the body: drop the "{{/}}" first, so that the opening's offsets
  // still hold.
  text.erase(end_at, kSectionEnd.size());
  text.erase(open_at, key_end - open_at);
  return open_at + (end_at - key_end);
}

void FillFirstTag(std::string& text, std::string_view name,
                  std::string_view value) {
  FillTemplateTag(text, name, value, 0);
}

void FillEveryTag(std::string& text, std::string_view name,
                  std::string_view value) {
  std::optional<std::size_t> next = 0;
  while (next) next = FillTemplateTag(text, name, value, *next);
}

}  // namespace qvapkg
