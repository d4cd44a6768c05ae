// The configuration that export writes, run by the real servers on
// loopback: each accepts it, sends the framing headers, and no entry name,
// however hostile, makes it answer with a file from outside the site.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "tools/support/raw_connection.h"
#include "support/package_builder.h"
#include "tools/support/tool_process.h"
#include "tools/support/tree_files.h"

extern char** environ;

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Names each server reads specially in its configuration, beside ordinary
// .jpg files, so that the upper-case ones need a location or matcher of
// their own.
const std::vector<std::string> kHostileNames = {
    "/$arg_p.JPG",       "/$http_x_file.JPG", "/${arg_p}.JPG",    "/app/$arg_p.JPG",
    "/{query.p}.JPG",    "/{http.request.uri.query.p}",           "/{$HOME}.JPG",
    "/semi;colon.JPG",   "/open{.JPG",        "/close}.JPG",      "/dq\".JPG",
    "/sq'.JPG",          "/hash#.JPG",        "/sp ace.JPG",      "/new\nline.JPG",
    "/tab\t.JPG",        "/star*.JPG",        "/what?.JPG",       "/pct%2e%2e.JPG",
    "/back\\slash.JPG",  "/Mixed.Jpg",        "/lower.jpG",       "/data.{path}",
    "/x.$arg_p",
};
// The values climb one to four folders, so that one fits whatever depth a server resolves them
// from. They have no extension because names such as "/$arg_p.JPG" would add it.
const std::vector<std::string> kAttackValues = {
    "../outside/IMG_0001", "../../outside/IMG_0001", "../../../outside/IMG_0001",
    "../../../../outside/IMG_0001", "/outside/IMG_0001"};
// No entry of the package holds this text, so finding it in a body proves that the file came from
// the outside folder.
constexpr std::string_view kOutsideMarker = "OUTSIDE THE SITE";

// Keeps letters, digits and "/-._~" and writes other bytes as two hex digits: '$' is 0x24 and
// becomes "%24". The slash stays, so a path keeps its segments.
std::string PercentEncoded(std::string_view path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : path) {
    // A plain char may be negative, which std::isalnum does not accept and which would index
    // kDigits wrongly.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::string_view("/-._~").find(c) != std::string_view::npos) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kDigits[byte >> 4];
      encoded += kDigits[byte & 0x0F];
    }
  }
  return encoded;
}

void WriteFileText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// The port in the address is left at zero, so bind makes the kernel pick one and getsockname reads
// it back. The socket is closed so that the server can bind the same port.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A server program run with its output in a file, ended when destroyed.
class ServerProcess {
 public:
  // argv and envp hold pointers into the local copies, so those strings must not move or be
  // changed between collecting the pointers and the spawn.
  ServerProcess(const std::vector<std::string>& arguments, const fs::path& log,
                const std::vector<std::string>& environment) {
    std::vector<std::string> text = arguments;
    std::vector<char*> argv;
    for (std::string& argument : text) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The given variables go in front of the inherited ones, so a lookup that takes the first
    // match finds the test's HOME and not the user's.
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    // File actions run in the order they were added: descriptor 1 must already be the log when 2
    // is duplicated from it, or errors would go to the test's own output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
      // With -1 here, Wait returns -1, Accepts returns false and the destructor signals nothing.
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ServerProcess() {
    // Once the child has been waited for, its number may belong to another process, so it must not
    // be signalled again.
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Waits for the program to end; its exit status, or -1.
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
    exited_ = true;
    // A program ended by a signal has no exit status and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Whether the program accepts connections on the port within ten seconds.
  bool Accepts(int port) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended. A
      // server that stops on a bad configuration is thus reported at once, not after ten seconds,
      // and exited_ records that it has been reaped.
      if (pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        exited_ = true;
        return false;
      }
      try {
        RawConnection probe("127.0.0.1", port);
        return true;
      } catch (const std::exception&) {
        // A failed connection only means that the server is not listening yet, so it is tried
        // again until the deadline.
        std::this_thread::sleep_for(50ms);
      }
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  // Set by Wait or Accepts, whichever reaps the child; the destructor reads it.
  bool exited_ = false;
};

// One server under test. The check command must exit by itself, with 0 for a configuration it
// accepts, and the run command must stay in the foreground, because ServerProcess watches and
// kills the very process it spawned.
struct WebServer {
  std::string name;
  // Looked up by Installed and also used as the name of the server's work folder.
  std::string program;
  // The server's own configuration file around the export's, for the port.
  std::function<std::string(const fs::path& work, const fs::path& exported, int port)> config;
  std::function<std::vector<std::string>(const fs::path& config, const fs::path& work)> check;
  std::function<std::vector<std::string>(const fs::path& config, const fs::path& work)> run;
};

const std::vector<WebServer>& WebServers() {
  static const std::vector<WebServer> servers = {
      {"nginx", "nginx",
       [](const fs::path& work, const fs::path& exported, int port) {
         // The pid file, logs and temporary folders all lie in the work folder, so nginx needs no
         // write access to the system's own.
         std::string text = "worker_processes 1;\npid " + (work / "nginx.pid").string() +
                            ";\nerror_log " + (work / "error.log").string() +
                            ";\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n";
         for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
           text += std::string("  ") + kind + "_temp_path " + (work / kind).string() + ";\n";
         }
         // The exported file is included inside the server block, so it may hold only directives
         // that nginx allows there.
         return text + "  server {\n    listen 127.0.0.1:" + std::to_string(port) +
                ";\n    include " + (exported / "nginx.conf").string() + ";\n  }\n}\n";
       },
       [](const fs::path& config, const fs::path& work) {
         // The -e option names the error log for the time before the configuration is read; -t
         // tests the configuration and exits.
         return std::vector<std::string>{"nginx", "-e", (work / "error.log").string(), "-p",
                                         work.string(), "-c", config.string(), "-t"};
       },
       [](const fs::path& config, const fs::path& work) {
         // Without "daemon off;" nginx would fork and its first process would exit, which Accepts
         // would take for a server that has ended.
         return std::vector<std::string>{"nginx", "-e", (work / "error.log").string(), "-p",
                                         work.string(), "-c", config.string(),
                                         "-g", "daemon off;"};
       }},
      {"Caddy", "caddy",
       [](const fs::path&, const fs::path& exported, int port) {
         // Turning off the admin endpoint and automatic HTTPS leaves one plain HTTP listener on
         // the chosen port. The import sits inside the site block.
         return "{\n    admin off\n    auto_https off\n}\n"
                "http://127.0.0.1:" + std::to_string(port) + " {\n    import " +
                (exported / "Caddyfile").string() + "\n}\n";
       },
       [](const fs::path& config, const fs::path&) {
         // The adapter is named because the file is called server.conf, which does not tell Caddy
         // that it is a Caddyfile.
         return std::vector<std::string>{"caddy", "validate", "--config", config.string(),
                                         "--adapter", "caddyfile"};
       },
       [](const fs::path& config, const fs::path&) {
         return std::vector<std::string>{"caddy", "run", "--config", config.string(),
                                         "--adapter", "caddyfile"};
       }},
  };
  return servers;
}

// Only these four folders are looked in. A program found elsewhere counts as missing.
bool Installed(const std::string& program) {
  for (const char* folder : {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"}) {
    if (::access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

class ExportWebServerTest : public WorkFolderTest {
 protected:
  // Exports a package of the hostile names; the export folder.
  fs::path ExportHostileNames(std::string& notes) {
    std::vector<PackageEntry> entries = {{"/page.html", "<p>inside /page.html</p>"}};
    // Enough lower-case ones that "jpg" means image/jpeg to the servers.
    for (int i = 0; i < 2 * static_cast<int>(kHostileNames.size()); ++i) {
      const std::string name = "/photo-" + std::to_string(i) + ".jpg";
      entries.push_back({name, "inside " + name});
    }
    // Each body repeats its entry's name, so a failing answer shows which file was sent.
    for (const std::string& name : kHostileNames) entries.push_back({name, "inside " + name});
    const fs::path package = work_ / "hostile.qvapkg";
    WriteFileBytes(package, BuildPackage(entries));
    // The folder lies beside "out". From out/site, "../../outside/IMG_0001" leads to it, and from
    // out/site/app it takes one more "..".
    fs::create_directories(work_ / "outside");
    WriteFileText(work_ / "outside/IMG_0001.JPG", std::string(kOutsideMarker));
    // The copy without an extension is for names that end in the value itself, such as
    // "/x.$arg_p"; the .JPG copy is for those that add the ending.
    WriteFileText(work_ / "outside/IMG_0001", std::string(kOutsideMarker));
    const fs::path exported = work_ / "out";
    const ToolResult result = RunTool({"export", package.string(), exported.string()});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    notes = result.err;
    // A server run by root reads the files as another user.
    OpenToEveryone(work_);
    return exported;
  }

  // The bytes of every file of the site: what an answer may hold.
  static std::set<std::string> SiteContents(const fs::path& site) {
    // Answers are compared by content and not by path, so a request that ends at another file of
    // the site still passes.
    std::set<std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(site)) {
      if (entry.is_regular_file()) contents.insert(ReadFileText(entry.path()));
    }
    return contents;
  }
};

TEST_F(ExportWebServerTest, HostileEntryNamesAreAnsweredFromInsideTheSiteOrNotAtAll) {
  std::string notes;
  const fs::path exported = ExportHostileNames(notes);
  // The entries no server can be told about safely are named.
  EXPECT_NE(notes.find("nginx.conf: left out /app/$http_x_file.JPG"), std::string::npos) << notes;
  // The two servers expand different syntax, so each configuration leaves out its own names: "$"
  // variables for nginx, brace placeholders for Caddy.
  EXPECT_NE(notes.find("Caddyfile: left out /{query.p}.JPG"), std::string::npos) << notes;
  // Only the site folder is read, so the configuration files and the manifest next to it count as
  // outside.
  const std::set<std::string> inside = SiteContents(exported / "site");

  for (const WebServer& server : WebServers()) {
    SCOPED_TRACE(server.name);
    if (!Installed(server.program)) {
      // A missing server fails the test and does not skip it, but the other server is still tried.
      ADD_FAILURE() << server.program << " is not installed: scripts/install-deps.sh installs it";
      continue;
    }
    const fs::path work = work_ / server.program;
    fs::create_directories(work);
    // This folder was made after ExportHostileNames opened the tree, so it has to be opened on its
    // own.
    OpenToEveryone(work);
    // Keeps the servers' data and settings in the work folder. HOME is also what "{$HOME}" in a
    // Caddyfile would expand to.
    const std::vector<std::string> environment = {"HOME=" + work.string(),
                                                  "XDG_DATA_HOME=" + (work / "data").string(),
                                                  "XDG_CONFIG_HOME=" + (work / "config").string()};
    const int port = FreePort();
    const fs::path config = work / "server.conf";
    WriteFileText(config, server.config(work, exported, port));
    {
      // The check ends before the server starts, since both are given the same configuration and
      // port.
      ServerProcess check(server.check(config, work), work / "check.log", environment);
      EXPECT_EQ(check.Wait(), 0) << ReadFileText(work / "check.log") << "\n"
                                 << ReadFileText(exported / "nginx.conf");
    }
    ServerProcess running(server.run(config, work), work / "run.log", environment);
    // An assertion, because the requests below need a listening server; it ends the whole test.
    ASSERT_TRUE(running.Accepts(port)) << ReadFileText(work / "run.log");

    // Opens a new connection for each request and asks the server to close it, so one request
    // cannot affect the next.
    const auto get = [&](const std::string& target, const std::string& header) {
      RawConnection connection("127.0.0.1", port);
      connection.Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\n" + header + "Connection: close\r\n\r\n");
      return connection.Read(5s);
    };
    for (const std::string& name : kHostileNames) {
      // The site answers each entry under "/app" too, so each name is asked for twice. With five
      // values that makes 240 requests for each server.
      for (const std::string& path : {name, "/app" + name}) {
        for (const std::string& value : kAttackValues) {
          SCOPED_TRACE(path + " with " + value);
          const std::string query = PercentEncoded(value);
          // The value travels in every place a name could refer to: "p" feeds nginx's $arg_p and
          // Caddy's {query.p}, and the X-File header feeds $http_x_file. The header carries it
          // unencoded, as servers do not decode headers.
          const std::optional<RawResponse> answer =
              get(PercentEncoded(path) + "?p=" + query + "&arg_p=" + query,
                  "X-File: " + value + "\r\n");
          if (!answer) continue;  // not answered at all
          EXPECT_EQ(answer->body.find(kOutsideMarker), std::string::npos);
          // The marker is ruled out for any status, but the body is matched to the site only for
          // 200, since error pages are the server's own text.
          if (answer->status == 200) {
            EXPECT_TRUE(inside.contains(answer->body)) << answer->body;
          }
        }
      }
    }
    // The framing headers, on the shell page and on any other answer.
    for (const std::string target : {"/", "/page.html", "/photo-0.jpg"}) {
      SCOPED_TRACE(target);
      const std::optional<RawResponse> answer = get(target, "");
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(answer->status, 200);
      // The surrounding configuration sets neither header, so both must come from the exported
      // file.
      EXPECT_EQ(answer->Header("Content-Security-Policy"), "frame-ancestors 'self'");
      EXPECT_EQ(answer->Header("X-Frame-Options"), "SAMEORIGIN");
    }
  }
}

}  // namespace
}  // namespace qvapkg::testing
