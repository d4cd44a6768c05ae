// qvapkg pack DIR -o FILE
#include <filesystem>
#include <iostream>
#include <memory>
#include <string_view>

#include "commands/commands.h"
#include "commands/path_option.h"
#include "package_io/package_writer.h"
#include "platform/console.h"
#include "rules/entry_names.h"
#include "platform/path_bytes.h"

namespace qvapkg::tool {
namespace {

// Both paths are required on the command line, so the callback that calls RunPack runs only once
// the two were given.
struct PackOptions {
  std::filesystem::path dir;
  std::filesystem::path output;
};

// A folder of mini-app sources rather than of a package's own files: an
// app.json and templates, but no configuration that the library reads.
// Packed as it is, it serves no page.
bool LooksLikeSources(const std::vector<std::string>& names) {
  // The order of names does not matter: "/app.json" with "/pages/home.qvml" gives true, and one
  // kAppConfigEntry anywhere in the list turns that to false.
  bool app_json = false;
  bool templates = false;
  for (std::string_view name : names) {
    if (name == kAppConfigEntry) return false;
    // Entry names begin with a slash, so only an app.json at the top of the folder counts, while a
    // .qvml file counts at any depth.
    app_json = app_json || name == "/app.json";
    templates = templates || name.ends_with(".qvml");
  }
  return app_json && templates;
}

// The sources warning leaves the status at 0, because the package was written as asked.
int RunPack(const PackOptions& options) {
  std::vector<std::string> skipped;
  std::string error;
  std::vector<std::string> names;
  const bool written =
      WritePackage(options.dir, options.output, skipped, error, &names);
  // Printed before the result is looked at, so the notes on skipped files show even when no
  // package was written.
  for (const std::string& note : skipped) {
    std::cerr << "qvapkg pack: " << note << "\n";
  }
  if (!written) {
    std::cerr << "qvapkg pack: " << error << "; no package written\n";
    return 1;
  }
  if (LooksLikeSources(names)) {
    std::cerr << "qvapkg pack: warning: " << NativePathText(options.dir)
              << " holds mini-app sources (app.json and .qvml templates, no "
                 "app-config.json); pack copies files as they are, so the "
                 "package names no page to start with.  Compile sources with "
                 "\"qvapkg build "
              << ShellWord(NativePathText(options.dir)) << " -o "
              << ShellWord(NativePathText(options.output)) << "\"\n";
  }
  std::cout << "wrote " << NativePathText(options.output) << " (" << names.size()
            << (names.size() == 1 ? " entry" : " entries") << ")\n";
  return 0;
}

}  // namespace

void AddPackCommand(CLI::App& app, int& exit_status) {
  auto options = std::make_shared<PackOptions>();
  CLI::App* command = app.add_subcommand(
      "pack", "Packs every regular file below DIR into the package FILE");
  AddPathOption(*command, "DIR", options->dir, "Folder holding the app's files")->required();
  AddPathOption(*command, "-o,--output", options->output, "Package file to write")->required();
  // The callback's copy of the shared pointer keeps the options alive after this function returns;
  // exit_status is held by reference and must outlive the parse.
  command->callback([options, &exit_status] { exit_status = RunPack(*options); });
}

}  // namespace qvapkg::tool
