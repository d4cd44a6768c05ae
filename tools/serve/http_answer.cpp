#include "serve/http_answer.h"

#include <algorithm>
#include <utility>

namespace qvapkg::tool {

Answer TextAnswer(unsigned status, std::string text) {
  Answer answer;
  answer.status = status;
  answer.text = std::move(text);
  return answer;
}

std::string AnswerHead(const Answer& answer) {
  std::string head = "HTTP/1.1 ";
  head += std::to_string(answer.status);
  head += ' ';
  head += ReasonPhrase(answer.status);
  head += "\r\n";
  if (answer.status != 204) {
    head += "Content-Type: ";
    head += answer.mime;
    head += "\r\nContent-Length: ";
    head += std::to_string(answer.body_size());
    head += "\r\n";
  }
  // A package is installed afresh at every start; stale copies would hide
  // that.  No page of another origin may frame the app's pages: it could
  // make them act for it.
  head +=
      "Cache-Control: no-store\r\n"
      "Content-Security-Policy: frame-ancestors 'self'\r\n"
      "X-Frame-Options: SAMEORIGIN\r\n";
  head += answer.extra_headers;
  return head;
}

std::string_view ReasonPhrase(unsigned status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

bool IsHeaderText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace qvapkg::tool
