/*
 * Requests are answered in two stages. AnswerGet checks the host and the decoded path on the
 * connection's loop and answers there what needs no library call: refusals, the favicon, listings
 * and kept answers. For the rest it returns nullopt, and AskElsewhere asks the library on a pool
 * thread, keeps or holds the result and posts it back to the loop, which sends it. The loops' own
 * state has no lock, so a new generation reaches the other loops as posted tasks.
 */
#include "serve/library_routes.h"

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
    // Both digits must lie within the text: in "/a%2" the "%" is at 2 and the size is 4, so it is
    // copied as it stands.
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      const int high = HexDigit(encoded[i + 1]);
      const int low = HexDigit(encoded[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%2F" gives 2 * 16 + 15 = 47, the byte "/". Decoding is done once: "%2541" becomes
        // "%41", not "A".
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

// Limits, host names, URLs and loops are held by reference and must outlive this object.
// loop_states_ gets its full size here, one state per loop, and is not resized, so posted tasks
// may hold references into it.
LibraryRoutes::LibraryRoutes(const QvapkgLibrary& library, const ServeLimits& limits,
                             const std::filesystem::path& kept_folder, LiveReload* live, LiveReloadRoutes* live_routes,
                             const std::optional<HostNames>& host_names,
                             const std::vector<std::string>& urls, EventLoops& loops)
    : library_(library),
      limits_(limits),
      live_(live),
      live_routes_(live_routes),
      host_names_(host_names),
      urls_(urls),
      loops_(loops),
      loop_states_(loops.contexts.size()),
      kept_(limits.max_kept_bytes, kept_folder) {}

// An answer returned here is complete; nullopt means that the responder gets it later.
std::optional<Answer> LibraryRoutes::AnswerGet(const Request& request,
                                               const std::shared_ptr<Responder>& responder) {
  const std::string& target = request.target;
  const HostNames& names = *host_names_;
  std::string key;
  const HostNames::Match match = names.Resolve(request.host, key, request.local_address);
  if (match == HostNames::Match::kRefused) {
    return TextAnswer(403,
                      "qvapkg serve answers only the names it serves; this "
                      "Host header names something else.\n");
  }
  if (target.empty() || target.front() != '/') {
    return TextAnswer(400, "qvapkg serve answers only paths beginning with \"/\".\n");
  }
  // The query is cut off before decoding, so an encoded "?" (%3F) stays part of the path. The
  // checks below then see decoded names, "%2e%2e" as "..".
  const std::size_t mark = target.find('?');
  const std::string path = DecodePath(std::string_view(target).substr(0, mark));
  const std::string query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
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
    for (const std::string& url : urls_) text += url + "\n";
    return TextAnswer(path == "/" ? 200 : 404, std::move(text));
  }
  LiveReload* live = live_;
  BuildState build;
  if (live != nullptr) {
    if (path.starts_with(kLiveReloadPrefix)) {
      return live_routes_->AnswerLiveReload(path, query, request, responder);
    }
    // One copy of the state serves the whole request, so version, key and library belong together
    // even if another build is published meanwhile.
    build = live->Current();
    // The key is empty only until a first build succeeds: a later failure leaves key and library
    // in place, and the last good build goes on being served.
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
  // Without live the generation is 0, where both stores start, so nothing is dropped.
  if (auto kept = FindKept(request.loop, KeptAnswers::Request(key, path), generation)) {
    return FromKept(std::move(kept));
  }
  // A key this loop has not yet seen answer goes to the loading pool, so that a slow load does not
  // occupy an asking thread.
  const bool loaded = loop_states_[request.loop].loaded_keys.count(key) != 0;
  AskElsewhere(loaded ? asking_ : loading_, responder, request.loop, key, path, query, build);
  return std::nullopt;
}

std::shared_ptr<const KeptAnswer> LibraryRoutes::FindKept(std::size_t loop,
                                                          const std::string& request,
                                                          std::uint64_t generation) {
  // The first request of a later generation clears this loop's answers, then has the shared store
  // and the other loops drop theirs.
  LoopState& state = loop_states_[loop];
  if (generation > state.kept_generation) {
    state.kept.clear();
    state.kept_generation = generation;
    DropKeptBefore(generation);
  }
  if (generation < state.kept_generation) return nullptr;
  if (const auto found = state.kept.find(request); found != state.kept.end()) {
    return found->second;
  }
  // Only a miss in the loop's own map takes the shared store's lock; a hit is remembered for next
  // time.
  auto kept = kept_.Find(request);
  if (kept != nullptr) state.kept.emplace(request, kept);
  return kept;
}

void LibraryRoutes::AskElsewhere(boost::asio::thread_pool& pool,
                                 const std::shared_ptr<Responder>& responder, std::size_t loop,
                                 const std::string& key, const std::string& path,
                                 const std::string& query, const BuildState& build) {
  // Everything is captured by value, since the caller's request may be gone when this runs; the
  // shared responder stays alive until the answer is sent.
  boost::asio::post(pool, [this, responder, loop, key, path, query, build] {
    LiveReload* live = live_;
    const std::uint64_t generation = live != nullptr ? build.version : 0;
    auto answer = std::make_shared<Answer>(KeepOrHold(
        AskLibrary(key, path, query, live, build), KeptAnswers::Request(key, path),
        generation));
    // Back to the connection's loop, the only thread that may touch its LoopState.
    boost::asio::post(responder->executor(), [this, responder, loop, key, path, answer,
                                              generation] {
      LoopState& state = loop_states_[loop];
      // AskLibrary turns a missing library answer into 500, so such a key is tried on a loading
      // thread again.
      if (answer->status != 500) state.loaded_keys.insert(key);
      // A later build may have reached this loop while the library was asked; the answer is then
      // sent but not remembered.
      if (answer->kept != nullptr && generation == state.kept_generation) {
        state.kept.emplace(KeptAnswers::Request(key, path), answer->kept);
      }
      responder->Send(std::move(*answer));
    });
  });
}

void LibraryRoutes::DropKeptBefore(std::uint64_t generation) {
  // Advance is true for just one caller per generation, so the loops are posted to once.
  if (!kept_.Advance(generation)) return;
  for (std::size_t loop = 0; loop < loop_states_.size(); ++loop) {
    boost::asio::post(*loops_.contexts[loop], [&state = loop_states_[loop], generation] {
      // A loop already at this generation, the calling one included, keeps what it has gathered
      // since.
      if (state.kept_generation >= generation) return;
      state.kept.clear();
      state.kept_generation = generation;
    });
  }
}

Answer LibraryRoutes::KeepOrHold(Answer asked, const std::string& request,
                                 std::uint64_t generation) {
  if (asked.status == 200) {
    auto kept = kept_.Keep(request, generation, asked.status, AnswerHead(asked),
                           asked.body());
    if (kept != nullptr) return FromKept(std::move(kept));
  }
  // Not kept: the answer holds its bytes until its client has them, and
  // those of all such answers are bounded (one answer larger than the
  // bound still goes out while it is the only one).
  const std::size_t size = asked.body().size();
  std::atomic<std::size_t>& held = *unkept_bytes_;
  const std::size_t before = held.fetch_add(size);
  // With a bound of 100 and 80 held, 30 more would make 110 and are refused; with nothing held,
  // even 150 pass. fetch_add gives each thread its own earlier total, so two at once cannot both
  // count as the first.
  if (before > 0 && before + size > limits().max_unkept_bytes) {
    held -= size;
    Answer busy = TextAnswer(503, "qvapkg serve holds as many answers as it may until their "
                                  "clients take them; try again.\n");
    busy.extra_headers = "Retry-After: 1\r\n";
    return busy;
  }
  // A shared_ptr runs its deleter even for a null pointer, so the bytes are given back when the
  // last copy of held goes.
  asked.held = std::shared_ptr<void>(nullptr, [counter = unkept_bytes_, size](void*) {
    *counter -= size;
  });
  return asked;
}

Answer LibraryRoutes::AskLibrary(const std::string& key, const std::string& path,
                                 const std::string& query, LiveReload* live,
                                 const BuildState& build) const {
  // A build that brings its own library instance is asked through it, so the answer comes from
  // that build.
  LibraryAnswer asked = build.library ? AskInstance(build.library, key, path, query)
                                      : library_.Ask(key, path, query);
  const std::int32_t status = asked.status();
  if (status < 0) {
    return TextAnswer(500, "The library gave no answer for the package \"" + key +
                               "\": its file is missing or cannot be read.\n");
  }
  Answer answer;
  answer.status = static_cast<unsigned>(status);
  answer.mime = "application/octet-stream";
  if (!asked.mime().empty() && IsHeaderText(asked.mime())) answer.mime = asked.mime();
  // Moved only after status and type are read from it; body() now reads the library's buffer
  // through answer.
  answer.library = std::move(asked);
  // Every page of the app reports to the terminal; the shell also waits
  // for builds.
  if (live != nullptr && status == 200 && answer.mime.starts_with("text/html")) {
    answer.text = WithLiveReloadScript(std::string(answer.body()), build, path);
    // body() prefers the library's buffer to text, so without this reset the page would go out
    // without its scripts.
    answer.library.reset();
  }
  return answer;
}

}  // namespace qvapkg::tool
