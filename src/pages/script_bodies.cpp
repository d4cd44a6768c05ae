/*
 * A single forward scan copies script bodies to the end of the output; the two public overloads
 * differ only in the container they hand to it.
 */
#include "pages/script_bodies.h"

namespace qvapkg {
namespace {

template <typename Out>
void AppendScriptBodies(std::string_view source, Out& out) {
  constexpr std::string_view kOpen = "<script>";
  constexpr std::string_view kClose = "</script>";
  std::size_t from = 0;
  while (from < source.size()) {
    const std::size_t open_at = source.find(kOpen, from);
    if (open_at == std::string_view::npos) return;
    const std::size_t body_at = open_at + kOpen.size();
    const std::size_t close_at = source.find(kClose, body_at);
    if (close_at == std::string_view::npos) return;
    const std::string_view body = source.substr(body_at, close_at - body_at);
    out.insert(out.end(), body.begin(), body.end());
    // The search resumes behind the closing tag: in "<script>a</script>x<script>b</script>" the
    // first body starts at 8 and ends at 9, the next search starts at 18, and out gains "ab".
    from = close_at + kClose.size();
  }
}

}  // namespace

void ExtractScriptBodies(std::string_view source, std::string& out) {
  AppendScriptBodies(source, out);
}

void ExtractScriptBodies(std::string_view source,
                         std::vector<std::uint8_t>& out) {
  AppendScriptBodies(source, out);
}

}  // namespace qvapkg
