#include "pages/script_bodies.h"

namespace qvapkg {

void ExtractScriptBodies(std::string_view source, std::string& out) {
  constexpr std::string_view kOpen = "<script>";
  constexpr std::string_view kClose = "</script>";
  std::size_t from = 0;
  while (from < source.size()) {
    const std::size_t open_at = source.find(kOpen, from);
    if (open_at == std::string_view::npos) return;
    const std::size_t body_at = open_at + kOpen.size();
    const std::size_t close_at = source.find(kClose, body_at);
    if (close_at == std::string_view::npos) return;
    out.append(source.substr(body_at, close_at - body_at));
    from = close_at + kClose.size();
  }
}

}  // namespace qvapkg
