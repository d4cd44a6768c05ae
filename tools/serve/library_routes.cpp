#include "serve/connection.h"

#include <boost/asio/post.hpp>

#include <utility>

#include "rules/entry_names.h"
#include "serve/favicon.h"

namespace qvapkg::tool {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path as the library names entries: every %XX turned into its byte
// ("+" stays, as it does in a path); a malformed escape stays as it is.
std::string DecodePath(std::string_view encoded) {
  std::string path;
  path.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      const int high = HexDigit(encoded[i + 1]);
      const int low = HexDigit(encoded[i + 2]);
      if (high >= 0 && low >= 0) {
        path.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    path.push_back(encoded[i]);
  }
  return path;
}

}  // namespace

Answer Connection::AnswerGet() {
  const HostNames& names = *server_.host_names;
  std::string key;
  const HostNames::Match match = names.Resolve(host_, key, local_address_);
  if (match == HostNames::Match::kRefused) {
    return TextAnswer(403,
                      "qvapkg serve answers only the names it serves; this "
                      "Host header names something else.\n");
  }
  if (target_.empty() || target_.front() != '/') {
    return TextAnswer(400, "qvapkg serve answers only paths beginning with \"/\".\n");
  }
  const std::size_t mark = target_.find('?');
  const std::string path = DecodePath(std::string_view(target_).substr(0, mark));
  const std::string query = mark == std::string::npos ? std::string() : target_.substr(mark + 1);
  if (path.find('\0') != std::string::npos) {
    return TextAnswer(400, "The path holds a NUL byte.\n");
  }
  // No tool writes such a name, and a browser never asks for one.
  if (path != "/" && !IsPlainEntryName(path)) {
    return TextAnswer(404, "No package file has an empty, \".\" or \"..\" "
                           "component in its name.\n");
  }
  if (path == kFaviconPath) {
    Answer answer = TextAnswer(200, std::string(FaviconImage()));
    answer.mime = kFaviconMimeType;
    return answer;
  }
  if (match == HostNames::Match::kBare) {
    std::string text = "Several packages are served here; open one of:\n";
    for (const std::string& url : server_.urls) text += url + "\n";
    return TextAnswer(path == "/" ? 200 : 404, std::move(text));
  }
  LiveReload* live = server_.settings.live_reload;
  BuildState build;
  if (live != nullptr) {
    if (path.starts_with(kLiveReloadPrefix)) return AnswerLiveReload(*live, path, query);
    build = live->Current();
    if (build.key.empty()) {
      if (path == "/") {
        Answer answer = TextAnswer(200, NoBuildYetPage(build));
        answer.mime = "text/html";
        return answer;
      }
      return TextAnswer(503,
                        "No build of the app has succeeded yet; the terminal running "
                        "qvapkg serve --watch says what is wrong.\n");
    }
    key = build.key;
  }

  if (loop_.loaded_keys.count(key) != 0) return AskLibrary(key, path, query, live, build);
  WaitForFirstLoad(key, path, query, build);
  return {};
}

void Connection::WaitForFirstLoad(const std::string& key, const std::string& path,
                                  const std::string& query, const BuildState& build) {
  waiting_for_library_ = true;
  // The load takes what it takes; the write timeout starts once it is done.
  deadline_ = Clock::time_point::max();
  asio::post(server_.loading, [self = shared_from_this(), key, path, query, build] {
    auto answer = std::make_shared<Answer>(
        self->AskLibrary(key, path, query, self->server_.settings.live_reload, build));
    asio::post(self->socket_.get_executor(), [self, key, answer] {
      self->waiting_for_library_ = false;
      if (answer->status != 500) self->loop_.loaded_keys.insert(key);
      self->Send(std::move(*answer));
    });
  });
}

Answer Connection::AskLibrary(const std::string& key, const std::string& path,
                              const std::string& query,
                              LiveReload* live, const BuildState& build) const {
  LibraryAnswer asked = build.library ? AskInstance(build.library, key, path, query)
                                      : server_.library.Ask(key, path, query);
  const std::int32_t status = asked.status();
  if (status < 0) {
    return TextAnswer(500, "The library gave no answer for the package \"" + key +
                               "\": its file is missing or cannot be read.\n");
  }
  Answer answer;
  answer.status = static_cast<unsigned>(status);
  answer.mime = "application/octet-stream";
  if (!asked.mime().empty() && IsHeaderText(asked.mime())) answer.mime = asked.mime();
  answer.library = std::move(asked);
  // Every page of the app reports to the terminal; the shell also waits
  // for builds.
  if (live != nullptr && status == 200 && answer.mime.starts_with("text/html")) {
    answer.text = WithLiveReloadScript(std::string(answer.body()), build, path);
    answer.library.reset();
  }
  return answer;
}

}  // namespace qvapkg::tool
