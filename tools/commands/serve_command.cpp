// qvapkg serve FILE... [--port N] [--host ADDR] [--key K] [--data-dir DIR]
//                      [--library PATH] [--open]
// qvapkg serve --watch SRC [the same options]
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "commands/commands.h"
#include "commands/path_option.h"
#include "commands/watched_builds.h"
#include "compiler/private_folder.h"
#include "library_client/library_instances.h"
#include "library_client/library_loader.h"
#include "package_io/checked_package.h"
#include "package_io/package_install.h"
#include "platform/browser_opener.h"
#include "platform/open_file_limit.h"
#include "platform/path_bytes.h"
#include "platform/stop_signal.h"
#include "serve/package_server.h"
#include "util/app_key.h"
#include "util/display_name.h"

namespace qvapkg::tool {
namespace {

struct ServeOptions {
  std::vector<std::filesystem::path> files;
  int port = 8080;
  std::string host = "127.0.0.1";
  std::string key;
  std::filesystem::path data_dir;
  std::filesystem::path library;
  std::filesystem::path watch;  // a source folder to build, serve and rebuild
  std::filesystem::path pubkey;  // when given, only packages signed by this key
  bool open = false;  // open the app in the default browser once serving
  bool log_requests = false;  // with --watch, log every request, not only failures
};

// The watcher sleeps until the system reports a change; it wakes this often
// only to notice that the server is stopping.
constexpr std::chrono::milliseconds kWatchWait{200};

// Checks each file, turns it into its key and installs it as the bytes that
// were checked; every problem is reported, not only the first, and nothing
// more is installed once one was found.  keys receives the key of each file.
bool InstallPackages(const ServeOptions& options, PackageFolder& packages,
                     std::vector<std::string>& keys) {
  if (!options.key.empty() && options.files.size() > 1) {
    std::cerr << "qvapkg serve: --key names the key of one package; several "
                 "packages are served under their file names\n";
    return false;
  }
  bool ok = true;
  std::set<std::string> seen;
  for (const std::filesystem::path& file : options.files) {
    CheckedPackage package;
    std::string error;
    if (ReadCheckedPackage(file, options.pubkey, package, error) != PackageCheck::kTaken) {
      std::cerr << "qvapkg serve: " << error << "\n";
      ok = false;
      continue;
    }
    std::string key = options.key.empty() ? DefaultKey(file) : options.key;
    if (!IsHostLabel(key)) {
      std::cerr << "qvapkg serve: " << NativePathText(file) << ": \"" << DisplayName(key)
                << "\" cannot be a key: use letters, digits, \"_\" and \"-\" "
                   "(at most 63), or give one with --key\n";
      ok = false;
      continue;
    }
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!seen.insert(lower).second) {
      std::cerr << "qvapkg serve: " << NativePathText(file) << ": another package already has "
                << "the key \"" << key << "\" (keys are names in URLs, where "
                << "case does not count)\n";
      ok = false;
      continue;
    }
    if (!ok) continue;
    if (!packages.Install(package.bytes, key, key, error)) {
      std::cerr << "qvapkg serve: " << error << "\n";
      ok = false;
      continue;
    }
    keys.push_back(key);
  }
  if (!ok) std::cerr << "qvapkg serve: nothing served\n";
  return ok;
}

// Serves until a stop signal.  background, when given, runs on a thread of
// its own meanwhile and must return soon after stopping turns true.
int ServeUntilStopped(
    const ServeOptions& options, const QvapkgLibrary& library,
    const PackageFolder& packages, PackageServer& server,
    const std::function<void(PackageServer&)>& announce,
    const std::function<void(const std::atomic<bool>& stopping)>& background) {
  std::string error;
  RaiseOpenFileLimit();
  if (!server.Bind(error)) {
    std::cerr << "qvapkg serve: " << error << "\n";
    return 1;
  }
  std::cout << "Serving with " << NativePathText(library.path) << "\n"
            << "Packages in " << NativePathText(packages.directory()) << "\n";
  announce(server);
  for (const std::string& url : server.OtherAddressUrls()) {
    std::cout << "  also at " << url << "\n";
  }
  std::cout << "Press Ctrl-C to stop." << std::endl;
  if (options.open && !OpenInBrowser(server.Urls().front(), error)) {
    std::cerr << "qvapkg serve: " << error << "; open " << server.Urls().front()
              << " yourself\n";
  }

  bool ran = true;
  std::thread runner([&] {
    ran = server.Run();
    RequestStop();
  });
  std::atomic<bool> stopping{false};
  std::thread worker;
  if (background) worker = std::thread([&] { background(stopping); });
  WaitForStopSignal();
  stopping = true;
  if (worker.joinable()) worker.join();
  server.Stop();
  runner.join();
  if (!ran) {
    std::cerr << "qvapkg serve: the server stopped unexpectedly\n";
    return 1;
  }
  return 0;
}

// Where serve keeps large answers in files of its own.  On Linux they have
// no name, and the package folder's file system sends them best; on Windows
// they are named while open, and the system's temporary folder keeps them
// out of sight of the hosts that read the package folder.
std::filesystem::path KeptFolder(const PackageFolder& packages) {
#if defined(_WIN32)
  static_cast<void>(packages);
  return {};
#else
  return packages.directory();
#endif
}

// Prepares the app-data folder and loads the library, the steps both ways
// of serving begin with.
bool PrepareToServe(const ServeOptions& options, PackageFolder& packages,
                    QvapkgLibrary& library) {
  std::string error;
  // The library reads the app-data folder once, on its first request, and
  // this process asks for it while installing: set it before either.
  if (!packages.Open(options.data_dir, error)) {
    std::cerr << "qvapkg serve: " << error << "\n";
    return false;
  }
  if (!LoadQvapkgLibrary(LibraryCandidates(options.library), library, error)) {
    std::cerr << "qvapkg serve: " << error << "\n";
    return false;
  }
  return true;
}

int RunServe(const ServeOptions& options) {
  PackageFolder packages;
  QvapkgLibrary library;
  if (!PrepareToServe(options, packages, library)) return 1;
  std::vector<std::string> keys;
  if (!InstallPackages(options, packages, keys)) return 1;

  if (std::string error; !CatchStopSignals(error)) {
    std::cerr << "qvapkg serve: " << error << "\n";
    return 1;
  }
  ServeSettings settings{keys, options.host, options.port};
  settings.kept_folder = KeptFolder(packages);
  PackageServer server(library, settings, std::clog);
  return ServeUntilStopped(
      options, library, packages, server,
      [&](PackageServer& bound) {
        const std::vector<std::string> urls = bound.Urls();
        for (std::size_t i = 0; i < keys.size(); ++i) {
          std::cout << NativePathText(options.files[i]) << " as \"" << keys[i] << "\": " << urls[i]
                    << "\n";
        }
      },
      nullptr);
}

int RunWatch(const ServeOptions& options) {
  if (!options.files.empty()) {
    throw CLI::ValidationError(
        "--watch serves the one source folder it names; give no package FILE with it");
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(options.watch, ec)) {
    std::cerr << "qvapkg serve: " << NativePathText(options.watch)
              << ": not a folder; --watch takes a mini-app source folder\n";
    return 1;
  }
  PackageFolder packages;
  QvapkgLibrary library;
  if (!PrepareToServe(options, packages, library)) return 1;
  LiveReload live;
  compiler::PrivateFolder copies;
  std::optional<LibraryInstances> instances;
  if (std::string error; copies.Create("qvapkg-library-", error)) {
    instances.emplace(library.path, copies.path());
  } else {
    std::cerr << "qvapkg serve: " << error
              << "; serving every build with one instance of the library\n";
  }
  WatchedBuilds builds(options.watch, WatchKeyStem(options.key, options.watch), packages, live,
                       instances ? &*instances : nullptr);
  if (!IsHostLabel(builds.stem() + "-1")) {
    std::cerr << "qvapkg serve: \"" << DisplayName(builds.stem())
              << "\" cannot begin a key: use letters, digits, \"_\" and \"-\"\n";
    return 1;
  }
  // The first build before the first request, so that it shows at once.
  builds.Poll();

  if (std::string error; !CatchStopSignals(error)) {
    std::cerr << "qvapkg serve: " << error << "\n";
    return 1;
  }
  ServeSettings settings{{builds.stem()}, options.host, options.port, &live};
  settings.log_every_request = options.log_requests;
  settings.kept_folder = KeptFolder(packages);
  PackageServer server(library, settings, std::clog);
  return ServeUntilStopped(
      options, library, packages, server,
      [&](PackageServer& bound) {
        std::cout << "Watching " << NativePathText(options.watch) << ": " << bound.Urls().front()
                  << "\n";
      },
      [&](const std::atomic<bool>& stopping) {
        while (!stopping) builds.Poll(kWatchWait);
      });
}

}  // namespace

void AddServeCommand(CLI::App& app, int& exit_status) {
  auto options = std::make_shared<ServeOptions>();
  CLI::App* command = app.add_subcommand(
      "serve",
      "Installs each FILE and serves it over HTTP through the qvapkg library, "
      "as a host browser would; or builds the source folder given with "
      "--watch, serves it and rebuilds it on every change");
  AddPathOption(*command, "FILE", options->files, "Package files");
  AddPathOption(*command, "--watch", options->watch,
                "Source folder to build and serve, rebuilt on every "
                "change; open tabs show each new build by themselves");
  command->add_option("--port", options->port, "Port to listen on; 0 picks a free one")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  command->add_option("--host", options->host,
                      "Address to listen on; 0.0.0.0 or :: for every address "
                      "of this machine")
      ->capture_default_str();
  command->add_option("--key", options->key,
                      "Key to serve a single package under (default: its file "
                      "name without extension); with --watch, the name that "
                      "each build's key begins with (default: the folder's)");
  AddPathOption(*command, "--data-dir", options->data_dir,
                "App-data folder to install the packages below (default: "
                "a private temporary one, removed at exit; not on Windows, "
                "where the library asks the system)");
  command->add_flag("--log-requests", options->log_requests,
                    "With --watch, log every request; otherwise only those that "
                    "fail (serving packages logs every request anyway)");
  command->add_flag("--open", options->open,
                    "Open the app in the default browser once it is served");
  AddPathOption(*command, "--library", options->library,
                "The qvapkg shared library to load (default: the one "
                "beside this tool or installed with it, else the one built with it)");
  AddPathOption(*command, "--pubkey", options->pubkey,
                "Serve only packages whose FILE.sig is a signature by this public "
                "key (PEM)");
  command->callback([options, &exit_status] {
    if (!options->watch.empty() && !options->pubkey.empty()) {
      throw CLI::ValidationError(
          "--pubkey checks signed package files; a watched source folder has none");
    } else if (!options->watch.empty()) {
      exit_status = RunWatch(*options);
    } else if (options->files.empty()) {
      throw CLI::ValidationError(
          "give the package FILE to serve, or --watch and a source folder");
    } else {
      exit_status = RunServe(*options);
    }
  });
}

}  // namespace qvapkg::tool
