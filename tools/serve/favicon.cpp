#include "serve/favicon.h"

namespace qvapkg::tool {

std::string_view FaviconImage() {
  // A rounded tile with a package's lid: legible at 16 pixels.
  static constexpr std::string_view kImage =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\">"
      "<rect width=\"32\" height=\"32\" rx=\"7\" fill=\"#1f7a5c\"/>"
      "<path d=\"M8 12h16v12H8z\" fill=\"#fff\"/>"
      "<path d=\"M6 8h20v4H6z\" fill=\"#bfe8d7\"/>"
      "</svg>\n";
  return kImage;
}

}  // namespace qvapkg::tool
