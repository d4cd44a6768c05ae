#include "pages/template_engine.h"

#include <algorithm>
#include <array>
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
// The bytes a head may hold ("=", "if " and spaces); any other makes it
// malformed.
constexpr std::string_view kHeadBytes = " =if";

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


// The most keys HoldsOpeningOrKey tests in its one pass.
constexpr std::size_t kMaxScannedKeys = 4;

// Whether text holds a "{{" or one of the keys (each begins with "_." and
// ends with "}", at most kMaxScannedKeys of them), in one pass: whole blocks
// are first tested for a "{{", or a "_." with a "}" where some key ends, in
// a loop that compilers turn into vector instructions, as Find does.
bool HoldsOpeningOrKey(std::string_view text,
                       const std::vector<std::string>& keys) {
  std::array<std::size_t, kMaxScannedKeys> last{};  // offset of each key's end
  std::size_t longest = 2;
  for (std::size_t k = 0; k < last.size(); ++k) {
    last[k] = keys.empty() ? 1 : keys[std::min(k, keys.size() - 1)].size() - 1;
    longest = std::max(longest, last[k] + 1);
  }
  const char* bytes = text.data();
  const auto holds_at = [&](std::size_t at) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("{{")) return true;
    for (const std::string& key : keys) {
      if (rest.starts_with(key)) return true;
    }
    return false;
  };

  constexpr std::size_t kBlock = 128;
  std::size_t at = 0;
  if (text.size() >= longest) {
    const std::size_t stop = text.size() - longest + 1;  // blocks begin below
    for (; stop - at >= kBlock; at += kBlock) {
      const char* block = bytes + at;
      unsigned char candidate = 0;
      for (std::size_t i = 0; i < kBlock; ++i) {
        // Byte-wise 0 or 1, combined without branches.
        const auto is = [](char c, char wanted) {
          return static_cast<unsigned char>(c == wanted);
        };
        const unsigned char opening = is(block[i], '{') & is(block[i + 1], '{');
        const unsigned char key_start =
            is(block[i], '_') & is(block[i + 1], '.');
        const unsigned char key_end =
            is(block[i + last[0]], '}') | is(block[i + last[1]], '}') |
            is(block[i + last[2]], '}') | is(block[i + last[3]], '}');
        candidate |= opening | (key_start & key_end);
      }
      if (candidate == 0) continue;
      for (std::size_t i = at; i < at + kBlock; ++i) {
        if (holds_at(i)) return true;
      }
    }
  }
  for (; at < text.size(); ++at) {
    if (holds_at(at)) return true;
  }
  return false;
}

// Whether bytes around the value could make the mark with a part of it: a
// start of the mark ends the value, or an end of the mark starts it.
bool EdgeCompletes(std::string_view value, std::string_view mark) {
  for (std::size_t k = 1; k < mark.size(); ++k) {
    if (value.ends_with(mark.substr(0, k)) ||
        value.starts_with(mark.substr(mark.size() - k))) {
      return true;
    }
  }
  return false;
}

// A byte that occurs in none of the texts, or nullopt.
std::optional<char> UnusedByte(std::span<const std::string_view> texts) {
  std::array<bool, 256> used{};
  for (std::string_view text : texts) {
    for (char c : text) used[static_cast<unsigned char>(c)] = true;
  }
  for (std::size_t c = 0; c < used.size(); ++c) {
    if (!used[c]) return static_cast<char>(c);
  }
  return std::nullopt;
}

// The marks that no later fill may find in or around the bulky value: the
// openings, the section end and the later fills' keys.
std::vector<std::string> MarksAfter(std::span<const TagFill> fills,
                                    std::size_t bulky) {
  std::vector<std::string> marks = {"{{", std::string(kSectionEnd)};
  for (std::size_t i = bulky + 1; i < fills.size(); ++i) {
    marks.push_back(KeyOf(fills[i].name));
  }
  return marks;
}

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


void FillTags(std::string& text, std::span<const TagFill> fills) {
  for (const TagFill& fill : fills) {
    if (fill.every_tag) {
      FillEveryTag(text, fill.name, fill.value);
    } else {
      FillFirstTag(text, fill.name, fill.value);
    }
  }
}

bool BulkyValueStandsAlone(std::span<const TagFill> fills, std::size_t bulky) {
  const TagFill& large = fills[bulky];
  if (large.every_tag || fills.size() - bulky - 1 > kMaxScannedKeys) {
    return false;
  }
  const std::vector<std::string> marks = MarksAfter(fills, bulky);
  const std::string_view value = large.value;
  for (std::string_view mark : marks) {
    if (value.size() < mark.size() || EdgeCompletes(value, mark)) {
      return false;
    }
  }
  const std::vector<std::string> keys(marks.begin() + 2, marks.end());
  return value.find_first_not_of(kHeadBytes) != std::string_view::npos &&
         !HoldsOpeningOrKey(value, keys);
}

// Every search of a later fill looks for a "{{", a "{{/}}" or a key of its
// name, and none of them can overlap the value or the stand-in: the value
// holds none, is at least as long as each, and no part of one at its edges
// could be completed by its neighbours; the stand-in is a byte of none of
// them.  So every match, and with it every offset that a fill computes, is
// the same in both texts, up to the value's place.  A head that holds the
// value is malformed, as one that holds the stand-in is.  And a first-tag
// fill does not look at its value beyond comparing it with "true".
std::optional<std::string> FillTagsAroundBulkyValue(
    std::string_view text, std::span<const TagFill> fills, std::size_t bulky) {
  const std::vector<std::string> marks = MarksAfter(fills, bulky);
  const std::string_view value = fills[bulky].value;

  // The stand-in occurs nowhere else, so the filled text holds it only
  // where the value belongs.
  std::vector<std::string_view> taken(marks.begin(), marks.end());
  taken.push_back(kHeadBytes);
  taken.push_back(text);
  for (std::size_t i = 0; i < fills.size(); ++i) {
    if (i != bulky) taken.push_back(fills[i].value);
  }
  const std::optional<char> stand_in = UnusedByte(taken);
  if (!stand_in) return std::nullopt;

  std::vector<TagFill> steps(fills.begin(), fills.end());
  steps[bulky].value = std::string_view(&*stand_in, 1);
  std::string filled(text);
  FillTags(filled, steps);

  const std::size_t at = filled.find(*stand_in);
  if (at == std::string::npos) return filled;
  std::string result;
  result.reserve(filled.size() - 1 + value.size());
  result.append(filled, 0, at).append(value).append(filled, at + 1);
  return result;
}

}  // namespace qvapkg
