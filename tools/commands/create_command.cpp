// qvapkg create DIR
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include "commands/commands.h"
#include "commands/path_option.h"
#include "platform/console.h"
#include "platform/new_file.h"
#include "commands/starter_app.h"
#include "commands/type_declarations.h"
#include "platform/path_bytes.h"

namespace qvapkg::tool {
namespace {

namespace fs = std::filesystem;

// The new app's title: the folder's own name, as the author chose it.
std::string TitleFor(const fs::path& folder) {
  // Made absolute and normalized so that "." gets a real name too: run in /work/shop, it becomes
  // "/work/shop/", whose filename is empty, and the parent's filename then gives "shop".
  const fs::path absolute = fs::absolute(folder).lexically_normal();
  std::string name = NativePathText(absolute.filename());
  if (name.empty()) name = NativePathText(absolute.parent_path().filename());
  // Both names are empty for a root folder such as "/", which leaves the fixed title.
  return name.empty() ? "My mini-app" : name;
}

// Writes a file that must not exist yet; never writes through a link.
bool WriteNewFile(const fs::path& path, const std::string& text, std::string& error) {
  std::error_code ec;
  // The return value is ignored because it is false for a folder that is already there; only ec
  // tells a failure.
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    error = NativePathText(path.parent_path()) + ": cannot create the folder: " + ec.message();
    return false;
  }
  std::string reason;
  switch (CreateNewFile(path, text, FileAccess::kShared, reason)) {
    case NewFileResult::kCreated:
      return true;
    case NewFileResult::kExists:
      error = NativePathText(path) + ": cannot create the file (it may exist already)";
      return false;
    case NewFileResult::kFailed:
      break;
  }
  error = NativePathText(path) + ": cannot write the file";
  return false;
}

int RunCreate(const fs::path& folder) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to an empty folder is still seen as a link and
  // refused. Plain status would describe the target instead.
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (fs::is_symlink(status)) {
    std::cerr << "qvapkg create: " << NativePathText(folder)
              << " is a link; give a new folder, or an empty one\n";
    return 1;
  }
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      std::cerr << "qvapkg create: " << NativePathText(folder)
                << " exists and is not a folder; give a new folder, or an empty one\n";
      return 1;
    }
    // On an error is_empty returns false, so an unreadable folder ends up here as well; ec then
    // picks the wording of the message.
    if (!fs::is_empty(folder, ec) || ec) {
      std::cerr << "qvapkg create: " << NativePathText(folder)
                << (ec ? " cannot be read" : " is not empty")
                << "; nothing was written: give a new folder, or an empty one\n";
      return 1;
    }
  } else if (!fs::create_directories(folder, ec) || ec) {
    std::cerr << "qvapkg create: " << NativePathText(folder)
              << ": cannot create the folder: " << ec.message() << "\n";
    return 1;
  }
  // Missing declarations are a warning, not a failure: the empty path goes on to StarterAppFiles,
  // and the app is created without a tsconfig.json.
  const fs::path declarations = FindTypeDeclarations();
  if (declarations.empty()) {
    std::cerr << "qvapkg create: the app API's TypeScript declarations (qvapkg.d.ts) are "
                 "not installed beside this tool; the app gets no tsconfig.json\n";
  }
  const auto files = StarterAppFiles(TitleFor(folder), declarations);
  // Stops at the first file that cannot be written; the files written before it stay in the
  // folder.
  for (const auto& [relative, text] : files) {
    std::string error;
    if (!WriteNewFile(folder / fs::path(relative), text, error)) {
      std::cerr << "qvapkg create: " << error << "\n";
      return 1;
    }
  }
  std::cout << "Created a mini-app in " << NativePathText(folder) << " (" << files.size()
            << " files). Next, serve it and open the address it prints:\n"
            << "  qvapkg serve --watch " << ShellWord(NativePathText(folder)) << "\n";
  // Shown only when the declarations were found, because the type check needs the tsconfig.json
  // that is otherwise left out.
  if (!declarations.empty()) {
    std::cout << "To type-check its scripts: npm install, then npx tsc --noEmit (or "
                 "qvapkg build --typecheck).\n";
  }
  return 0;
}

}  // namespace

void AddCreateCommand(CLI::App& app, int& exit_status) {
  auto folder = std::make_shared<fs::path>();
  CLI::App* command = app.add_subcommand(
      "create", "Writes a small mini-app to start from into the new or empty folder DIR");
  AddPathOption(*command, "DIR", *folder, "Folder for the new app's source")->required();
  // Captures the folder by value, which keeps it alive until the parse, and the exit status by
  // reference, so the caller's variable must outlive the parse.
  command->callback([folder, &exit_status] { exit_status = RunCreate(*folder); });
}

}  // namespace qvapkg::tool
