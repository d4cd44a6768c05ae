#include "pages/template_engine.h"

#include <cstring>
#include <utility>
#include <vector>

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

std::string KeyOf(std::string_view name) {
  std::string key;
  key.reserve(kKeyPrefix.size() + name.size() + kKeySuffix.size());
  key.append(kKeyPrefix).append(name).append(kKeySuffix);
  return key;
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

// The front part of a text being filled tag after tag, with the offset of
// every "{{" that lies wholly inside it: the search for a tag's opening is a
// lookup here instead of a scan back through the text.
class FilledFront {
 public:
  explicit FilledFront(std::size_t capacity) { text_.reserve(capacity); }

  std::size_t size() const { return text_.size(); }
  std::string_view view() const { return text_; }

  void Append(std::string_view bytes) {
    // An opening may begin at the last byte that was already there.
    std::size_t at = text_.empty() ? 0 : text_.size() - 1;
    text_.append(bytes);
    while ((at = text_.find("{{", at)) != std::string::npos) {
      openings_.push_back({at++, false});
    }
  }

  // Appends a key that stays in the text.  The head of the opening before
  // it then holds the key's "_" for as long as the opening stands, so that
  // opening is known to be malformed from here on and its head, which may
  // be a long run of spaces, is never read again.
  void AppendKeptKey(std::string_view key) {
    if (!openings_.empty()) openings_.back().holds_key = true;
    Append(key);
  }

  // Drops the bytes from size on, and the openings that read any of them.
  void Truncate(std::size_t size) {
    text_.resize(size);
    while (!openings_.empty() && openings_.back().at + 1 >= size) {
      openings_.pop_back();
    }
  }

  // The last "{{", or npos.
  std::size_t LastOpening() const {
    return openings_.empty() ? std::string::npos : openings_.back().at;
  }
  bool LastHeadHoldsKey() const {
    return !openings_.empty() && openings_.back().holds_key;
  }

  std::string Release() && { return std::move(text_); }

 private:
  struct Opening {
    std::size_t at;
    bool holds_key;
  };
  std::string text_;
  std::vector<Opening> openings_;
};

}  // namespace

std::optional<std::size_t> FillTemplateTag(std::string& text,
                                           std::string_view name,
                                           std::string_view value,
                                           std::size_t start) {
  const std::string key = KeyOf(name);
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

// The same steps as FillTemplateTag in a loop, in time linear in the text
// and the inserted values: the filled text is built front to back from the
// source instead of being edited in place, and its openings are indexed.
// The text is always filled + source[read..], and the next key lies in the
// source part, so every key and "{{/}}" search runs on the source.
void FillEveryTag(std::string& text, std::string_view name,
                  std::string_view value) {
  const std::string key = KeyOf(name);
  const std::string source = std::move(text);
  // The text's own capacity: room that a caller reserved for later fills.
  FilledFront filled(source.capacity());
  std::size_t read = 0;
  // The first "{{/}}" at or after the last section's key; the keys only move
  // forward, so one search serves every section up to it.
  std::size_t section_end_at = 0;

  for (;;) {
    const std::size_t key_at = Find(source, key, read);
    if (key_at == std::string::npos) break;
    const std::size_t key_end = key_at + key.size();
    filled.Append(std::string_view(source).substr(read, key_at - read));
    read = key_at;

    const std::size_t open_at = filled.LastOpening();
    if (open_at == std::string::npos || filled.LastHeadHoldsKey()) {
      filled.AppendKeptKey(key);
      read = key_end;
      continue;
    }
    const std::size_t head_at = open_at + kOpeningSize;
    if (head_at >= filled.size()) break;

    const HeadKind kind = ReadHead(filled.view().substr(head_at));
    if (kind == HeadKind::kBlank) break;
    if (kind == HeadKind::kMalformed) {
      filled.AppendKeptKey(key);
      read = key_end;
      continue;
    }
    if (kind == HeadKind::kInsertion) {
      filled.Truncate(open_at);
      filled.Append(value);
      read = key_end;
      continue;
    }

    if (section_end_at != std::string::npos && section_end_at < key_end) {
      section_end_at = Find(source, kSectionEnd, key_end);
    }
    if (section_end_at == std::string::npos) {
      filled.AppendKeptKey(key);
      read = key_end;
      continue;
    }
    filled.Truncate(open_at);
    if (value == kTrueValue) {
      filled.Append(std::string_view(source).substr(
          key_end, section_end_at - key_end));
    }
    read = section_end_at + kSectionEnd.size();
  }

  text = std::move(filled).Release();
  text.append(source, read);
}

}  // namespace qvapkg
