// qvapkg: creates, builds, packs, inspects and serves mini-app packages.
//
// Exit status: 0 when the command did what it was asked, 1 when it failed,
// 2 when the command line itself is wrong (the usage hint goes to stderr).
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <string>

#include "commands/commands.h"
#include "platform/console.h"
#include "platform/dynamic_library.h"
#include "platform/path_bytes.h"

namespace {

constexpr int kWrongCommandLine = 2;

// The subcommand that the failed command line was for, when it got that far.
const CLI::App* ParsedSubcommand(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands()) return sub;
  return nullptr;
}

int ReportWrongCommandLine(const CLI::App& app, const std::string& problem) {
  const CLI::App* sub = ParsedSubcommand(app);
  const std::string name = sub == nullptr ? "qvapkg" : "qvapkg " + sub->get_name();
  std::cerr << name << ": " << problem << "\n"
            << CLI::Formatter().make_usage(sub == nullptr ? &app : sub, name)
            << "Run \"" << name << " --help\" for more.\n";
  return kWrongCommandLine;
}

bool IsCommandName(const CLI::App& app, const std::string& word) {
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->check_name(word)) return true;
  }
  return false;
}

std::string CommandNames(const CLI::App& app) {
  std::string names;
  for (const CLI::App* sub : app.get_subcommands({})) {
    names += (names.empty() ? "" : ", ") + sub->get_name();
  }
  return names;
}

// The page that describes every command: installed with the tool, or, for a
// tool run from its build folder, in the sources it was built from.
std::string CommandPagePlace() {
  const std::filesystem::path page =
      qvapkg::tool::ShippedFile(QVAPKG_INSTALLED_COMMAND_PAGE, QVAPKG_SOURCE_COMMAND_PAGE);
  if (!page.empty()) return qvapkg::tool::PathBytes(page);
  return "share/doc/qvapkg/qvapkg-command.md in the folder qvapkg is installed to";
}

}  // namespace

int main(int argc, char** argv) {
  qvapkg::tool::ShowUtf8OnConsole();
  CLI::App app{
      "Creates, builds, packs, inspects and serves qvapkg mini-app packages.\n"
      "Every command is described in " + CommandPagePlace() + "."};
  app.name("qvapkg");
  app.set_version_flag("--version", std::string("qvapkg ") + QVAPKG_VERSION,
                       "Print the version and exit");
  app.require_subcommand(1);
  int exit_status = 0;
  qvapkg::tool::AddCreateCommand(app, exit_status);
  qvapkg::tool::AddBuildCommand(app, exit_status);
  qvapkg::tool::AddPackCommand(app, exit_status);
  qvapkg::tool::AddListCommand(app, exit_status);
  qvapkg::tool::AddExtractCommand(app, exit_status);
  qvapkg::tool::AddServeCommand(app, exit_status);
  qvapkg::tool::AddExportCommand(app, exit_status);
  qvapkg::tool::AddSignCommand(app, exit_status);
  qvapkg::tool::AddVerifyCommand(app, exit_status);
  qvapkg::tool::AddKeygenCommand(app, exit_status);

  // CLI11 would take an unknown command for a stray argument.
  if (argc > 1 && argv[1][0] != '-' && !IsCommandName(app, argv[1])) {
    return ReportWrongCommandLine(
        app, std::string("unknown command \"") + argv[1] + "\"; the commands are " +
                 CommandNames(app));
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {
    // --help and --version: what they print goes to stdout.
    return app.exit(done);
  } catch (const CLI::ParseError& wrong) {
    return ReportWrongCommandLine(app, wrong.what());
  } catch (const std::exception& failure) {
    // A command's fault, reported as one rather than as an abort.
    std::cerr << "qvapkg: " << argv[1] << " stopped on an unexpected failure: " << failure.what()
              << "\n";
    return 1;
  }
  return exit_status;
}
