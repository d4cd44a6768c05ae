/*
 * Runs the TypeScript compiler over an app's source folder and reduces the outcome to one boolean,
 * with every explanation written to the caller's stream. RunTypeCheck first settles two
 * preconditions, a tsconfig.json and a compiler from FindTsc. It then runs tsc as a child process
 * whose output lands in a file in a private folder, and copies that file to the stream before it
 * judges how the child ended.
 */
#include "build/type_check.h"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "compiler/private_folder.h"
#include "platform/child_process.h"
#include "platform/path_bytes.h"

namespace qvapkg::compiler {
namespace {

namespace fs = std::filesystem;

// tsc over a large app takes seconds; this is a bound, not an estimate.
constexpr std::chrono::minutes kTypeCheckTimeLimit{5};
// What of tsc's report is shown.
constexpr std::streamsize kReportLimit = 1 << 20;

// The app's own copy wins over one on the PATH. The error code makes a folder that cannot be read
// count as a miss instead of throwing, and an empty result means no tsc at all.
fs::path FindTsc(const fs::path& source) {
  std::error_code ec;
  for (const char* name : {"tsc", "tsc.cmd"}) {
    const fs::path local = source / "node_modules" / ".bin" / name;
    if (fs::exists(local, ec)) return local;
  }
  return FindProgram("tsc");
}

}  // namespace

bool RunTypeCheck(const fs::path& source, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_regular_file(source / "tsconfig.json", ec)) {
    err << tool::NativePathText(source / "tsconfig.json")
        << ": missing: the type check follows the app's tsconfig.json; `qvapkg create` "
           "writes one that names the app API's declarations\n";
    return false;
  }
  const fs::path tsc = FindTsc(source);
  if (tsc.empty()) {
    err << "the TypeScript compiler (tsc) was not found in " << tool::NativePathText(source / "node_modules")
        << " or on the PATH: install it with `npm install --save-dev typescript` in "
        << tool::NativePathText(source) << ", then build again\n";
    return false;
  }
  PrivateFolder folder;
  std::string error;
  if (!folder.Create("qvapkg-typecheck-", error)) {
    err << error << "\n";
    return false;
  }
  ChildRun run;
  run.program = tsc;
  // The path is absolute because the child starts inside source: a relative "app" would be looked
  // up there as app/app.
  run.arguments = {"--noEmit", "--pretty", "false", "-p", tool::NativePathText(fs::absolute(source))};
  run.working_folder = source;
  run.output_file = folder.path() / "report.txt";
  run.time_limit = kTypeCheckTimeLimit;
  const ChildOutcome outcome = RunChildProcess(run);
  if (!outcome.started) {
    err << tool::NativePathText(tsc) << " did not start: " << outcome.error << "\n";
    return false;
  }
  std::ifstream report(run.output_file, std::ios::binary);
  // Reads at most 1 MiB. A shorter report ends the read early, and gcount then gives the length to
  // keep; a report that cannot be opened leaves the text empty.
  std::string text(static_cast<std::size_t>(kReportLimit), '\0');
  report.read(text.data(), kReportLimit);
  text.resize(static_cast<std::size_t>(report.gcount()));
  err << text;
  // Tested before the exit code, since the status of a stopped child says nothing about the
  // scripts.
  if (outcome.timed_out) {
    err << "the type check took longer than " << kTypeCheckTimeLimit.count()
        << " minutes and was stopped\n";
    return false;
  }
  if (outcome.exit_code != 0) {
    err << "type check failed (" << tool::NativePathText(tsc) << " exit status " << outcome.exit_code
        << ")\n";
    return false;
  }
  return true;
}

}  // namespace qvapkg::compiler
