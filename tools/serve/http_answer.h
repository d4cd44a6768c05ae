// What the server sends for one request: status, type, body and the
// headers a route adds, shared by the transport and every route.
#ifndef QVAPKG_TOOLS_SERVE_HTTP_ANSWER_H_
#define QVAPKG_TOOLS_SERVE_HTTP_ANSWER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "library_client/library_answer.h"
#include "serve/kept_answers.h"

namespace qvapkg::tool {

// One answer, with its body kept by the server for every request of its
// path, or in a buffer of the library's (sent as it is, freed once sent), or
// in text of the server's own.
struct Answer {
  unsigned status = 200;
  std::string mime = "text/plain";
  std::string text;
  std::optional<LibraryAnswer> library;  // sent from the library's own buffers
  std::shared_ptr<const KeptAnswer> kept;  // head and body as kept
  std::string extra_headers;  // whole lines, each ending in CRLF
  bool close = false;
  // Released once the answer is sent: counts its bytes among those held.
  std::shared_ptr<void> held;

  // The body in memory; empty for a kept one in a file.
  std::string_view body() const {
    if (kept != nullptr) return kept->body;
    return library ? library->body() : std::string_view(text);
  }
  std::uint64_t body_size() const { return kept != nullptr ? kept->size : body().size(); }
};

Answer TextAnswer(unsigned status, std::string text);

// The status line and the header lines of an answer but the connection's
// own, each ending in CRLF.
std::string AnswerHead(const Answer& answer);

// The reason phrase of the status line.
std::string_view ReasonPhrase(unsigned status);

// A MIME type goes into a header line: anything but printable ASCII would
// let it end the line.
bool IsHeaderText(std::string_view text);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_HTTP_ANSWER_H_
