// What the server sends for one request: status, type, body and the
// headers a route adds, shared by the transport and every route.
#ifndef QVAPKG_TOOLS_SERVE_HTTP_ANSWER_H_
#define QVAPKG_TOOLS_SERVE_HTTP_ANSWER_H_

#include <optional>
#include <string>
#include <string_view>

#include "library_client/library_answer.h"

namespace qvapkg::tool {

// One answer, with its body either in a buffer of the library's (sent as it
// is, freed once sent) or in text of the server's own.
struct Answer {
  unsigned status = 200;
  std::string mime = "text/plain";
  std::string text;
  std::optional<LibraryAnswer> library;  // sent from the library's own buffers
  std::string extra_headers;  // whole lines, each ending in CRLF
  bool close = false;

  std::string_view body() const {
    return library ? library->body() : std::string_view(text);
  }
};

Answer TextAnswer(unsigned status, std::string text);

// The reason phrase of the status line.
std::string_view ReasonPhrase(unsigned status);

// A MIME type goes into a header line: anything but printable ASCII would
// let it end the line.
bool IsHeaderText(std::string_view text);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_HTTP_ANSWER_H_
