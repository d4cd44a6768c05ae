/*
 * Keeps one node process running and exchanges one JSON line with it for each bundle that is
 * needed. NoteSaved gathers what changed; Bundle starts the process if it is not running, returns
 * the kept bundle when no script changed, or else sends the entry with the gathered paths and
 * checks the answer before it finishes and keeps the result. A broken exchange stops the process,
 * and the next start counts everything as saved, while errors in the scripts leave it running.
 */
#include "compiler/incremental_bundler.h"

#include <json/reader.h>
#include <json/value.h>

#include <cstdlib>
#include <system_error>
#include <utility>

#include "bundler_scripts.h"
#include "compiler/bundler_inputs.h"
#include "compiler/import_lists.h"
#include "compiler/script_text.h"
#include "rules/config_nesting.h"

namespace qvapkg::compiler {
namespace {

namespace fs = std::filesystem;

// The longest answer read back: the bundle, its map with every source's
// text, and the metafile.
constexpr std::size_t kAnswerLimit = std::size_t{512} << 20;
// What of the bundler's standard error a failure quotes.
constexpr std::size_t kStderrQuoted = 4096;

fs::path EsbuildPackage() {
  const char* named = std::getenv(kEsbuildPackageVariable);
  if (named == nullptr || *named == '\0') return {};
  std::error_code ec;
  const fs::path folder(named);
  // A variable that names a folder without package.json counts as not set, and the error code
  // keeps a failed look-up from throwing.
  return fs::is_regular_file(folder / "package.json", ec) ? folder : fs::path();
}

std::string Tail(const fs::path& file) {
  std::string text;
  std::string unread;
  if (!ReadSourceFile(file, text, unread)) return {};
  // The end of the output is what stays: of 5000 bytes the first 904 go.
  if (text.size() > kStderrQuoted) text.erase(0, text.size() - kStderrQuoted);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

IncrementalBundler::IncrementalBundler(fs::path source, std::vector<fs::path> leave_out)
    : source_(std::move(source)), leave_out_(std::move(leave_out)) {}

bool IncrementalBundler::Available() {
  return !EsbuildPackage().empty() && !FindProgram("node").empty();
}

bool IncrementalBundler::StartBundler(std::string& error) {
  // Made once and used again by later starts.
  if (folder_.path().empty() && !folder_.Create("qvapkg-bundler-", error)) return false;
  const fs::path package = EsbuildPackage();
  const fs::path node = FindProgram("node");
  if (package.empty() || node.empty()) {
    error = std::string("node and npm's esbuild (named by ") + kEsbuildPackageVariable +
            ") are needed to bundle the scripts from one build to the next";
    return false;
  }
  std::error_code ec;
  ChildRun run;
  run.program = node;
  // Paths are made absolute because the child runs in source_, where a relative one would lead
  // elsewhere.
  run.arguments = {"-e", std::string(tool::kIncrementalBundlerScript), fs::absolute(package, ec).string(),
                   fs::absolute(source_, ec).string()};
  for (const fs::path& left_out : leave_out_) run.arguments.push_back(fs::absolute(left_out, ec).string());
  run.working_folder = source_;
  // A new number for each start gives each process its own file; Bundle builds the same name from
  // starts_ to quote it.
  run.output_file = folder_.path() / ("stderr-" + std::to_string(++starts_) + ".txt");
  run.memory_limit = kBundleMemoryLimit;
  return bundler_.Start(run, error);
}

void IncrementalBundler::NoteSaved(const std::set<std::string>& paths, bool everything) {
  // Adds up over several saves until Bundle takes them; once everything is set, a later call with
  // false does not undo it.
  saved_.insert(paths.begin(), paths.end());
  everything_saved_ = everything_saved_ || everything;
}

bool IncrementalBundler::Bundle(const SourceTree& sources, const ServiceScripts& scripts,
                                BundledScript& out, CompileErrors& errors) {
  const auto fail = [&](const std::string& message) {
    errors.push_back(CompileError{"app.json", 0, 0, message});
    return false;
  };
  std::string error;
  if (!bundler_.running()) {
    // A new process holds nothing of earlier builds, and the flag, set before the start, survives
    // a start that fails.
    everything_saved_ = true;
    if (!StartBundler(error)) return fail(error);
  }
  const fs::path stderr_file = folder_.path() / ("stderr-" + std::to_string(starts_) + ".txt");
  const auto stopped = [&](const std::string& why) {
    // Stopping makes the next call start a fresh process; otherwise a late answer could be read as
    // the reply to another request.
    bundler_.Stop();
    const std::string said = Tail(stderr_file);
    return fail(why + (said.empty() ? "" : ": " + said));
  };
  const std::string entry = EntryScript(scripts, "./");
  bool scripts_saved = everything_saved_;
  for (const std::string& path : saved_) scripts_saved = scripts_saved || IsScriptInput(path);
  if (!scripts_saved && entry == last_entry_) {
    saved_.clear();
    out = last_bundle_;
    return true;
  }
  // Forgotten until a bundle succeeds, so that after a failure a save of no script asks esbuild
  // again and does not bring back the older bundle.
  last_entry_.clear();
  Json::Value request(Json::objectValue);
  request["entry"] = entry;
  request["changed"] = Json::Value(Json::nullValue);
  // Null stands for everything, a list for just those paths; the list can be empty, as when only
  // the entry differs.
  if (!everything_saved_) {
    request["changed"] = Json::Value(Json::arrayValue);
    for (const std::string& path : saved_) request["changed"].append(path);
  }
  saved_.clear();
  everything_saved_ = false;
  if (!bundler_.Send(CompactJson(request))) return stopped("the script bundler stopped");
  std::string line;
  switch (bundler_.ReadLine(kBundleTimeLimit, kAnswerLimit, line)) {
    case ChildSession::Answer::kLine:
      break;
    case ChildSession::Answer::kTimedOut:
      return stopped("esbuild took longer than " + std::to_string(kBundleTimeLimit.count()) +
                     " s and was stopped: does a script import a file that never ends, such as a "
                     "pipe or a device?");
    case ChildSession::Answer::kTooLong:
      return stopped("the bundle came to more than " + std::to_string(kAnswerLimit >> 20) +
                     " MB and was refused");
    case ChildSession::Answer::kEnded:
      return stopped("the script bundler stopped (more than " +
                     std::to_string(kBundleMemoryLimit >> 20) +
                     " MB for a script that imports a file without end, such as /dev/zero?)");
  }
  Json::Value answer;
  Json::Reader reader;
  if (FindNestingBeyond(line, kMaxConfigNesting) != std::string::npos ||
      !reader.parse(line, answer, false) || !answer.isObject()) {
    return stopped("the script bundler gave an answer that is no JSON object");
  }
  if (!answer["ok"].asBool()) {
    // errors may hold entries from before this call, so only growth shows that esbuild named a
    // problem. The process is left running, as the exchange itself worked.
    const std::size_t before = errors.size();
    for (const Json::Value& problem : answer["errors"]) {
      if (!problem.isObject()) continue;
      CompileError found{problem["file"].isString() ? problem["file"].asString() : "",
                         problem["line"].isInt() ? problem["line"].asInt() : 0,
                         problem["column"].isInt() ? problem["column"].asInt() : 0,
                         problem["text"].isString() ? problem["text"].asString() : "esbuild failed"};
      BlameTheBuild(sources, found);
      errors.push_back(std::move(found));
    }
    if (errors.size() == before) return fail("esbuild failed and said nothing of why");
    return false;
  }
  if (!answer["script"].isString() || !answer["map"].isString() || !answer["metafile"].isString()) {
    return stopped("the script bundler gave an answer without a bundle");
  }
  // The resolver refused every file outside the folder; the list of what
  // esbuild read is checked all the same, after links, as for a fresh build.
  if (!CheckBundlerInputs(answer["metafile"].asString(), source_, source_, sources, errors)) {
    return false;
  }
  out.script = answer["script"].asString();
  out.source_map = answer["map"].asString();
  AddImportLists(out.script, answer["metafile"].asString(), sources);
  PointAtServedMap(out.script);
  last_entry_ = entry;
  // Kept once the import lists and the map comment are in place, so a reused bundle needs neither
  // step.
  last_bundle_ = out;
  return true;
}

}  // namespace qvapkg::compiler
