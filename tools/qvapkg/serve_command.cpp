// qvapkg serve FILE... [--port N] [--host ADDR] [--key K] [--data-dir DIR]
//                      [--library PATH]
#include <cctype>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

#include "commands.h"
#include "host_names.h"
#include "library_loader.h"
#include "package_file.h"
#include "package_index_reader.h"
#include "package_install.h"
#include "package_server.h"
#include "stop_signal.h"

namespace qvapkg::tool {
namespace {

// Filled while the command line is parsed and read by RunServe afterwards. An empty key, data_dir
// or library means that the option was not given.
struct ServeOptions {
  std::vector<std::string> files;
  int port = 8080;
  std::string host = "127.0.0.1";
  std::string key;
  std::string data_dir;
  std::string library;
};

// Checks each file and turns it into its key; every problem is reported,
// not only the first.
bool ChooseKeys(const ServeOptions& options, std::vector<std::string>& keys) {
  bool ok = true;
  if (!options.key.empty() && options.files.size() > 1) {
    std::cerr << "qvapkg serve: --key names the key of one package; several "
                 "packages are served under their file names\n";
    return false;
  }
  std::set<std::string> seen;
  for (const std::string& file : options.files) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadPackageFile(file, bytes, error)) {
      std::cerr << "qvapkg serve: " << error << "\n";
      ok = false;
      continue;
    }
    const PackageIndex index = ReadPackageIndex(bytes.data(), bytes.size());
    // Only bad markers turn a file away here; other problems the index may list do not keep it
    // from being served.
    if (!index.markers_ok()) {
      std::cerr << "qvapkg serve: " << file << ": "
                << index.problems.front().message << "\n";
      ok = false;
      continue;
    }
    const std::string key = options.key.empty() ? DefaultKey(file) : options.key;
    // With several packages the key becomes part of a host name, KEY.localhost, so it has to be a
    // valid label.
    if (!IsHostLabel(key)) {
      std::cerr << "qvapkg serve: " << file << ": \"" << DisplayName(key)
                << "\" cannot be a key: use letters, digits, \"_\" and \"-\" "
                   "(at most 63), or give one with --key\n";
      ok = false;
      continue;
    }
    // The folded copy serves the comparison only, and keys keeps the spelling given. "App" and
    // "app" therefore clash. The cast to unsigned char is needed because tolower is undefined for
    // negative values other than EOF.
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!seen.insert(lower).second) {
      std::cerr << "qvapkg serve: " << file << ": another package already has "
                << "the key \"" << key << "\" (keys are names in URLs, where "
                << "case does not count)\n";
      ok = false;
      continue;
    }
    // A file with a problem adds no key, so keys matches files index by index only when the result
    // is true. RunServe depends on that pairing.
    keys.push_back(key);
  }
  return ok;
}

int RunServe(const ServeOptions& options) {
  std::string error;
  // The library reads the app-data folder once, on its first request, and
  // this process asks for it while installing: set it before either.
  if (!options.data_dir.empty() && !UseAppDataFolder(options.data_dir, error)) {
    std::cerr << "qvapkg serve: " << error << "\n";
    return 1;
  }
  std::vector<std::string> keys;
  if (!ChooseKeys(options, keys)) return 1;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!InstallPackage(options.files[i], keys[i], error)) {
      std::cerr << "qvapkg serve: " << error << "\n";
      return 1;
    }
  }

  // Declared before the server, and so destroyed after it, because the server keeps a reference to
  // the library.
  QvapkgLibrary library;
  if (!LoadQvapkgLibrary(LibraryCandidates(options.library), library, error)) {
    std::cerr << "qvapkg serve: " << error << "\n";
    return 1;
  }

  CatchStopSignals();
  // The fourth setting, live_reload, is left null, so this command serves without watch mode.
  PackageServer server(library, {keys, options.host, options.port}, std::clog);
  // Must come before Urls: with port 0 the real port is known only once the socket is bound.
  if (!server.Bind(error)) {
    std::cerr << "qvapkg serve: " << error << "\n";
    return 1;
  }
  std::cout << "Serving with " << library.path.string() << "\n"
            << "Packages in " << PackageDirectory().string() << "\n";
  const std::vector<std::string> urls = server.Urls();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::cout << options.files[i] << " as \"" << keys[i] << "\": " << urls[i]
              << "\n";
  }
  // endl flushes, so the addresses show up even through a pipe before the process starts to wait.
  std::cout << "Press Ctrl-C to stop." << std::endl;

  // Written by the runner thread and read only after join, which orders the two accesses without a
  // lock.
  bool ran = true;
  std::thread runner([&] {
    ran = server.Run();
    // Wakes the main thread when Run returns by itself; otherwise it would go on waiting for a
    // Ctrl-C with no server running.
    RequestStop();
  });
  WaitForStopSignal();
  // On a signal this makes Run return, and without it join would block for good. If Run has
  // already ended, the join has nothing left to wait for.
  server.Stop();
  runner.join();
  if (!ran) {
    std::cerr << "qvapkg serve: the server stopped unexpectedly\n";
    return 1;
  }
  return 0;
}

}  // namespace

void AddServeCommand(CLI::App& app, int& exit_status) {
  // Parsing takes place after this function has returned. The options registered below write into
  // this object, and the copy of the pointer in the callback keeps it alive until then.
  // exit_status is held by reference, so it must live as long.
  auto options = std::make_shared<ServeOptions>();
  CLI::App* command = app.add_subcommand(
      "serve",
      "Installs each FILE and serves it over HTTP through the qvapkg library, "
      "as a host browser would");
  command->add_option("FILE", options->files, "Package files")->required();
  // The range is checked during parsing, so RunServe is not reached with a port outside 0 to
  // 65535.
  command->add_option("--port", options->port, "Port to listen on; 0 picks a free one")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  command->add_option("--host", options->host, "Address to listen on")
      ->capture_default_str();
  command->add_option("--key", options->key,
                      "Key to serve a single package under (default: its file "
                      "name without extension)");
  command->add_option("--data-dir", options->data_dir,
                      "App-data folder to install the packages below, instead "
                      "of the user's own");
  command->add_option("--library", options->library,
                      "The qvapkg shared library to load (default: the one "
                      "built with this tool, or beside it)");
  command->callback(
      [options, &exit_status] { exit_status = RunServe(*options); });
}

}  // namespace qvapkg::tool
