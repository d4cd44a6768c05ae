// FillTemplateTag, the view page's fill sequence and ExtractScriptBodies on
// arbitrary text, name and value.
// Input: name, NUL, value, NUL, text (missing parts are empty).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "pages/script_bodies.h"
#include "pages/template_engine.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Cuts the input up to the next NUL.
std::string_view TakePart(std::string_view& input) {
  const std::size_t end = input.find('\0');
  const std::string_view part = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return part;
}

// The fill of one tag written plainly from the template language's rules,
// with the standard searches, to hold the engine's own searches to.
std::optional<std::size_t> ReferenceFill(std::string& text,
                                         std::string_view name,
                                         std::string_view value,
                                         std::size_t start) {
  const std::string key = "_." + std::string(name) + "}}";
  const std::size_t k = text.find(key, start);
  if (k == std::string::npos) return std::nullopt;
  const std::size_t key_end = k + key.size();
  const std::size_t o = text.rfind("{{", k);
  if (o == std::string::npos) return key_end;
  if (o + 2 >= k) return std::nullopt;
  bool insertion = false;
  bool section = false;
  for (std::size_t i = o + 2; i < k; ++i) {
    if (text[i] == ' ') continue;
    if (text[i] == '=' && !insertion) {
      insertion = true;
    } else if (text.compare(i, 3, "if ") == 0 && i + 3 <= k && !section &&
               !insertion) {
      section = true;
      i += 2;
    } else {
      return key_end;
    }
  }
  if (insertion) {
    text.replace(o, key_end - o, value);
    return o + value.size();
  }
  if (!section) return std::nullopt;
  const std::size_t c = text.find("{{/}}", key_end);
  if (c == std::string::npos) return key_end;
  if (value == "true") {
    const std::string body = text.substr(key_end, c - key_end);
    text.replace(o, c + 5 - o, body);
    return o + body.size();
  }
  text.erase(o, c + 5 - o);
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view name = TakePart(input);
  const std::string_view value = TakePart(input);
  const std::string_view source = input;

  // Every tag: the loop must end (a hang is a finding), stay inside the
  // text and agree with the plain reading of the rules at every step.
  std::string text(source);
  std::string reference(source);
  std::optional<std::size_t> next = 0;
  while (next) {
    const std::optional<std::size_t> expected =
        ReferenceFill(reference, name, value, *next);
    next = qvapkg::FillTemplateTag(text, name, value, *next);
    Check(next == expected && text == reference);
    if (next) Check(*next <= text.size());
  }

  // The library's own every-tag loop ends the same way.
  std::string every(source);
  qvapkg::FillEveryTag(every, name, value);
  Check(every == text);

  // Once, from the start and from beyond the end.
  std::string once(source);
  qvapkg::FillTemplateTag(once, name, value, 0);
  std::string first(source);
  qvapkg::FillFirstTag(first, name, value);
  Check(first == once);
  std::string beyond(source);
  const std::optional<std::size_t> none =
      qvapkg::FillTemplateTag(beyond, name, value, beyond.size() + 1);
  Check(!none && beyond == source);

  // The view page's fills with the value as its page frame: where the
  // one-copy fill answers, it answers as the plain sequence.
  const qvapkg::TagFill view_fills[] = {
      {"inject_js", value},
      {"version", "1.0.0.0", true},
      {"set_css_to_head_js", name},
      {"path", "/p"},
  };
  if (qvapkg::BulkyValueStandsAlone(view_fills, 0)) {
    if (const std::optional<std::string> page =
            qvapkg::FillTagsAroundBulkyValue(source, view_fills, 0)) {
      std::string plain(source);
      qvapkg::FillTags(plain, view_fills);
      Check(*page == plain);
    }
  }

  std::string bodies;
  qvapkg::ExtractScriptBodies(source, bodies);
  Check(bodies.size() <= source.size());
  std::string appended = "kept";
  qvapkg::ExtractScriptBodies(source, appended);
  Check(appended == "kept" + bodies);
  return 0;
}
