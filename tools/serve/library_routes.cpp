#include "serve/connection.h"

#include <boost/asio/post.hpp>

#include <atomic>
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

// An answer sent from what was kept.
Answer FromKept(std::shared_ptr<const KeptAnswer> kept) {
  Answer answer;
  answer.status = kept->status;
  answer.kept = std::move(kept);
  return answer;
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

  // Under --watch each build outcome is a generation: the pages carry its
  // state, and a later one drops what the earlier ones kept.
  const std::uint64_t generation = live != nullptr ? build.version : 0;
  if (auto kept = FindKept(KeptAnswers::Request(key, path), generation)) {
    return FromKept(std::move(kept));
  }
  const bool loaded = loop_.loaded_keys.count(key) != 0;
  AskElsewhere(loaded ? server_.asking : server_.loading, key, path, query, build);
  return {};
}

std::shared_ptr<const KeptAnswer> Connection::FindKept(const std::string& request,
                                                       std::uint64_t generation) {
  if (generation > loop_.kept_generation) {
    loop_.kept.clear();
    loop_.kept_generation = generation;
    server_.DropKeptBefore(generation);
  }
  if (generation < loop_.kept_generation) return nullptr;
  if (const auto found = loop_.kept.find(request); found != loop_.kept.end()) {
    return found->second;
  }
  auto kept = server_.kept.Find(request);
  if (kept != nullptr) loop_.kept.emplace(request, kept);
  return kept;
}

void Connection::AskElsewhere(asio::thread_pool& pool, const std::string& key,
                              const std::string& path, const std::string& query,
                              const BuildState& build) {
  waiting_for_library_ = true;
  // A load takes what it takes; the write timeout starts once it is done.
  deadline_ = Clock::time_point::max();
  asio::post(pool, [self = shared_from_this(), key, path, query, build] {
    LiveReload* live = self->server_.settings.live_reload;
    const std::uint64_t generation = live != nullptr ? build.version : 0;
    auto answer = std::make_shared<Answer>(self->KeepOrHold(
        self->AskLibrary(key, path, query, live, build), KeptAnswers::Request(key, path),
        generation));
    asio::post(self->socket_.get_executor(), [self, key, path, answer, generation] {
      self->waiting_for_library_ = false;
      if (answer->status != 500) self->loop_.loaded_keys.insert(key);
      if (answer->kept != nullptr && generation == self->loop_.kept_generation) {
        self->loop_.kept.emplace(KeptAnswers::Request(key, path), answer->kept);
      }
      self->Send(std::move(*answer));
    });
  });
}

Answer Connection::KeepOrHold(Answer asked, const std::string& request,
                        std::uint64_t generation) const {
  if (asked.status == 200) {
    auto kept = server_.kept.Keep(request, generation, asked.status, AnswerHead(asked),
                                  asked.body());
    if (kept != nullptr) return FromKept(std::move(kept));
  }
  // Not kept: the answer holds its bytes until its client has them, and
  // those of all such answers are bounded (one answer larger than the
  // bound still goes out while it is the only one).
  const std::size_t size = asked.body().size();
  std::atomic<std::size_t>& held = server_.unkept_bytes;
  const std::size_t before = held.fetch_add(size);
  if (before > 0 && before + size > limits().max_unkept_bytes) {
    held -= size;
    Answer busy = TextAnswer(503, "qvapkg serve holds as many answers as it may until their "
                                  "clients take them; try again.\n");
    busy.extra_headers = "Retry-After: 1\r\n";
    return busy;
  }
  asked.held = std::shared_ptr<void>(nullptr, [&held, size](void*) { held -= size; });
  return asked;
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
