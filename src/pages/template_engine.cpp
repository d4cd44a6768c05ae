#include "pages/template_engine.h"

namespace qvapkg {
namespace {

constexpr std::string_view kOpening = "{{";
constexpr std::string_view kSectionEnd = "{{/}}";
constexpr std::string_view kKeyPrefix = "_.";
constexpr std::string_view kKeySuffix = "}}";
constexpr std::string_view kTrueValue = "true";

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

  const std::size_t key_at = text.find(key, start);
  if (key_at == std::string::npos) return std::nullopt;
  const std::size_t key_end = key_at + key.size();

  const std::size_t open_at = text.rfind(kOpening, key_at);
  if (open_at == std::string::npos) return key_end;
  const std::size_t head_at = open_at + kOpening.size();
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

  const std::size_t end_at = text.find(kSectionEnd, key_end);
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
