#include "compiler/page_frame_entry.h"

#include <iterator>

#include "compiler/script_text.h"

namespace qvapkg::compiler {
namespace {

// Each part is one line, a call of the view with the part's JSON, in which
// no line break is left.
struct Part {
  const char* member;
  std::string_view call;
};
constexpr Part kParts[] = {
    {"templates", "__qvView__.defineTemplates("},
    {"namedTemplates", "__qvView__.defineNamedTemplates("},
    {"components", "__qvView__.defineComponents("},
};
constexpr std::string_view kCallEnd = ");";

}  // namespace

std::string PageFrameEntry(const Json::Value& templates, const Json::Value& named_templates,
                           const Json::Value& components) {
  const Json::Value* values[] = {&templates, &named_templates, &components};
  std::string frame;
  for (std::size_t i = 0; i < std::size(kParts); ++i) {
    if (i > 0 && values[i]->isNull()) continue;
    if (i > 0) frame += '\n';
    frame += kParts[i].call;
    // No "<" is left, so that the script can stand inline too.
    frame += JsonForInlineScript(*values[i]);
    frame += kCallEnd;
  }
  return frame;
}

std::optional<Json::Value> PageFrameOfEntry(std::string_view entry) {
  Json::Value frame(Json::objectValue);
  for (const Part& part : kParts) frame[part.member] = Json::Value(Json::objectValue);
  std::size_t next = 0;  // parts come in their order, each at most once
  for (std::size_t at = 0; at <= entry.size();) {
    std::size_t end = entry.find('\n', at);
    if (end == std::string_view::npos) end = entry.size();
    const std::string_view line = entry.substr(at, end - at);
    while (next < std::size(kParts) && !line.starts_with(kParts[next].call)) ++next;
    if (next == std::size(kParts) || !line.ends_with(kCallEnd) ||
        line.size() < kParts[next].call.size() + kCallEnd.size()) {
      return std::nullopt;
    }
    const std::string_view json =
        line.substr(kParts[next].call.size(), line.size() - kParts[next].call.size() - kCallEnd.size());
    std::optional<Json::Value> value = ValueOfJson(json);
    if (!value || !value->isObject()) return std::nullopt;
    frame[kParts[next].member] = std::move(*value);
    ++next;
    at = end + 1;
  }
  return frame;
}

}  // namespace qvapkg::compiler
