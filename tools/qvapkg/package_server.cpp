#include "package_server.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "host_names.h"
#include "package_index_reader.h"

namespace qvapkg::tool {
namespace {

using Clock = std::chrono::steady_clock;

// The logger runs on the thread that handled the request, after the
// response went out; the start time travels between them here.
thread_local std::optional<Clock::time_point> request_start;

// Releases the two buffers of one OpenUrl answer through the library.
class ApkData {
 public:
  explicit ApkData(FreeApkDataFn free_apk_data) : free_(free_apk_data) {}
  ApkData(const ApkData&) = delete;
  ApkData& operator=(const ApkData&) = delete;
  ~ApkData() {
    free_(data);
    free_(mime);
  }

  std::uint8_t* data = nullptr;
  std::int32_t len = 0;
  char* mime = nullptr;
  std::int32_t mime_len = 0;

 private:
  FreeApkDataFn free_;
};

std::string QueryOf(const httplib::Request& request) {
  const std::size_t mark = request.target.find('?');
  return mark == std::string::npos ? std::string()
                                   : request.target.substr(mark + 1);
}

std::string UrlHost(const std::string& host) {
  if (host.empty() || host == "0.0.0.0" || host == "::") return "127.0.0.1";
  if (host.find(':') != std::string::npos) return "[" + host + "]";
  return host;
}

constexpr std::size_t kWorkerThreads = 64;

// A tab waits here for the next build; the wait ends well before browsers
// give up on a request.
constexpr std::chrono::seconds kLongPollTimeout{25};

void AnswerLiveReload(LiveReload& live, const httplib::Request& request,
                      httplib::Response& response) {
  response.set_header("Cache-Control", "no-store");
  if (request.path != kLiveReloadWatchPath) {
    response.status = 404;
    response.set_content("qvapkg serve --watch answers only " +
                             std::string(kLiveReloadWatchPath) + " here.\n",
                         "text/plain");
    return;
  }
  std::uint64_t since = 0;
  const std::string text = request.get_param_value("since");
  if (!text.empty()) {
    try {
      since = std::stoull(text);
    } catch (const std::exception&) {
      since = 0;
    }
  }
  const BuildState state = live.WaitForChange(since, kLongPollTimeout);
  response.set_content(BuildStateJson(state), "application/json");
}

void AnswerBeforeFirstBuild(const BuildState& build, const httplib::Request& request,
                            httplib::Response& response) {
  response.set_header("Cache-Control", "no-store");
  if (request.path == "/") {
    response.set_content(NoBuildYetPage(build), "text/html");
    return;
  }
  response.status = 503;
  response.set_content(
      "No build of the app has succeeded yet; the terminal running qvapkg "
      "serve --watch says what is wrong.\n",
      "text/plain");
}

}  // namespace

struct PackageServer::Impl {
  httplib::Server server;
  std::optional<HostNames> host_names;
  std::mutex log_mutex;
  std::atomic<bool> run_started{false};
  std::atomic<bool> run_finished{false};
  std::atomic<bool> stop_requested{false};
};

PackageServer::PackageServer(const QvapkgLibrary& library,
                             ServeSettings settings, std::ostream& log)
    : library_(library),
      settings_(std::move(settings)),
      log_(log),
      impl_(std::make_unique<Impl>()) {
  httplib::Server& server = impl_->server;

  // Without SO_REUSEPORT, which the library's defaults add, a second server
  // on the same port fails to bind instead of sharing it.
  server.set_socket_options([](socket_t socket) {
#if !defined(_WIN32)
    int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#else
    (void)socket;
#endif
  });

  // A browser keeps its connections open between requests, and each open
  // connection holds a worker thread; a tab under --watch holds one more for
  // its long poll.  Enough workers, and connections that go idle soon, keep
  // a new page from waiting for a thread.
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  server.set_keep_alive_max_count(100);
  server.set_keep_alive_timeout(2);
  // The header and the body leave in two writes; with Nagle's algorithm the
  // body would wait for the browser's delayed acknowledgement, some 40 ms
  // per response.
  server.set_tcp_nodelay(true);

  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        request_start = Clock::now();
        // Compressing on loopback costs far more than it saves: brotli takes
        // some 50 ms over a 27 KB script.  The request object is the
        // server's own, so dropping the header it would compress for is
        // safe.
        const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
        std::string key;
        const auto match = impl_->host_names->Resolve(
            request.get_header_value("Host"), key);
        if (match == HostNames::Match::kRefused) {
          response.status = 403;
          response.set_content(
              "qvapkg serve answers only the names it serves; this Host "
              "header names something else.\n",
              "text/plain");
          return httplib::Server::HandlerResponse::Handled;
        }
        if (match == HostNames::Match::kBare) {
          std::string text = "Several packages are served here; open one of:\n";
          for (const std::string& url : Urls()) text += url + "\n";
          response.status = request.path == "/" ? 200 : 404;
          response.set_content(text, "text/plain");
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });

  server.Get(".*", [this](const httplib::Request& request,
                          httplib::Response& response) {
    std::string key;
    impl_->host_names->Resolve(request.get_header_value("Host"), key);
    if (request.path.find('\0') != std::string::npos) {
      response.status = 400;
      response.set_content("The path holds a NUL byte.\n", "text/plain");
      return;
    }
    LiveReload* live = settings_.live_reload;
    BuildState build;
    if (live != nullptr) {
      if (request.path.starts_with(kLiveReloadPrefix)) {
        AnswerLiveReload(*live, request, response);
        return;
      }
      build = live->Current();
      if (build.key.empty()) {
        AnswerBeforeFirstBuild(build, request, response);
        return;
      }
      key = build.key;
    }
    const std::string query = QueryOf(request);
    ApkData answer(library_.free_apk_data);
    std::int32_t status = -1;
    library_.open_url(key.c_str(), request.path.c_str(), query.c_str(),
                      &answer.data, &answer.len, &answer.mime,
                      &answer.mime_len, &status);
    if (status < 0) {
      response.status = 500;
      response.set_content("The library gave no answer for the package \"" +
                               key + "\": its file is missing or cannot be "
                               "read.\n",
                           "text/plain");
      return;
    }
    response.status = status;
    const std::string mime =
        answer.mime != nullptr
            ? std::string(answer.mime, static_cast<std::size_t>(answer.mime_len))
            : std::string("application/octet-stream");
    const char* body = reinterpret_cast<const char*>(answer.data);
    const std::size_t body_size =
        answer.len > 0 ? static_cast<std::size_t>(answer.len) : 0;
    if (live != nullptr && status == 200 && mime.starts_with("text/html")) {
      response.set_content(
          WithLiveReloadScript(std::string(body != nullptr ? body : "", body_size), build,
                               request.path),
          mime);
    } else {
      response.set_content(body != nullptr ? body : "", body_size, mime.c_str());
    }
    // A package is installed afresh at every start; stale copies would hide
    // that.
    response.set_header("Cache-Control", "no-store");
  });

  // The frames' reports under --watch: from the app's own pages only, and
  // small.
  server.set_payload_max_length(kLiveReloadLogBodyLimit);
  server.Post(std::string(kLiveReloadLogPath), [this](const httplib::Request& request,
                                                      httplib::Response& response) {
    LiveReload* live = settings_.live_reload;
    const std::string origin = request.get_header_value("Origin");
    const std::string host = request.get_header_value("Host");
    if (live == nullptr || origin != "http://" + host) {
      response.status = 403;
      response.set_content("Only the app's own pages may report to the terminal.\n",
                           "text/plain");
      return;
    }
    if (request.body.size() > kLiveReloadLogBodyLimit) {
      response.status = 413;
      response.set_content("A report holds at most 64 KiB.\n", "text/plain");
      return;
    }
    live->ReportFromBrowser(request.body);
    response.status = 204;
  });

  server.set_logger([this](const httplib::Request& request,
                           const httplib::Response& response) {
    std::string time = "-";
    if (request_start) {
      const std::chrono::duration<double, std::milli> elapsed =
          Clock::now() - *request_start;
      char text[32];
      std::snprintf(text, sizeof text, "%.2f ms", elapsed.count());
      time = text;
      request_start.reset();
    }
    const std::string& target =
        request.target.empty() ? request.path : request.target;
    std::lock_guard<std::mutex> lock(impl_->log_mutex);
    log_ << request.method << ' ' << DisplayName(target) << ' '
         << response.status << ' ' << response.body.size() << " bytes "
         << time << std::endl;
  });
}

PackageServer::~PackageServer() = default;

bool PackageServer::Bind(std::string& error) {
  httplib::Server& server = impl_->server;
  errno = 0;
  bool bound = false;
  if (settings_.port == 0) {
    const int port = server.bind_to_any_port(settings_.host);
    if (port > 0) {
      settings_.port = port;
      bound = true;
    }
  } else {
    bound = server.bind_to_port(settings_.host.c_str(), settings_.port);
  }
  if (!bound) {
    const int reason = errno;
    error = "cannot listen on " + UrlHost(settings_.host) + ":" +
            std::to_string(settings_.port) + ": ";
    if (reason == EADDRINUSE) {
      error += "the port is in use; pick another with --port (0 picks a free one)";
    } else if (reason != 0) {
      error += std::strerror(reason);
    } else {
      error += "the address cannot be bound";
    }
    return false;
  }
  impl_->host_names.emplace(settings_.keys, settings_.host, settings_.port);
  return true;
}

std::vector<std::string> PackageServer::Urls() const {
  const std::string port = std::to_string(settings_.port);
  if (settings_.keys.size() == 1) {
    return {"http://" + UrlHost(settings_.host) + ":" + port + "/"};
  }
  std::vector<std::string> urls;
  for (const std::string& key : settings_.keys) {
    urls.push_back("http://" + key + ".localhost:" + port + "/");
  }
  return urls;
}

bool PackageServer::Run() {
  impl_->run_started = true;
  bool ran = true;
  if (!impl_->stop_requested) ran = impl_->server.listen_after_bind();
  impl_->run_finished = true;
  return ran || impl_->stop_requested;
}

void PackageServer::Stop() {
  impl_->stop_requested = true;
  // Long polls would hold the worker threads that stopping waits for.
  if (settings_.live_reload != nullptr) settings_.live_reload->Close();
  if (!impl_->run_started) return;
  // A stop before the accept loop runs would be lost; wait until it runs.
  while (!impl_->run_finished && !impl_->server.is_running()) {
    std::this_thread::yield();
  }
  impl_->server.stop();
}

}  // namespace qvapkg::tool
