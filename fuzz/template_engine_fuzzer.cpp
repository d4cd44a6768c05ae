// FillTemplateTag and ExtractScriptBodies on arbitrary text, name and value.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view name = TakePart(input);
  const std::string_view value = TakePart(input);
  const std::string_view source = input;

  // Every tag: the loop must end (a hang is a finding) and stay inside the
  // text.
  std::string text(source);
  std::optional<std::size_t> next = 0;
  while (next) {
    next = qvapkg::FillTemplateTag(text, name, value, *next);
    if (next) Check(*next <= text.size());
  }

  // Once, from the start and from beyond the end.
  std::string once(source);
  qvapkg::FillTemplateTag(once, name, value, 0);
  std::string beyond(source);
  const std::optional<std::size_t> none =
      qvapkg::FillTemplateTag(beyond, name, value, beyond.size() + 1);
  Check(!none && beyond == source);

  std::string bodies;
  qvapkg::ExtractScriptBodies(source, bodies);
  Check(bodies.size() <= source.size());
  std::string appended = "kept";
  qvapkg::ExtractScriptBodies(source, appended);
  Check(appended == "kept" + bodies);
  return 0;
}
