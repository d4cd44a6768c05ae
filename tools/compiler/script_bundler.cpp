/*
 * Bundles a package's scripts into one browser script with a source map by running esbuild on
 * copies in a folder of its own. BundleServiceScripts hands the work to an incremental bundler if
 * it is given one. Otherwise it generates an entry script, looks up a digest of the inputs in a
 * process-wide cache of one bundle, and on a miss lets RunBundler write the copies, run the child
 * process and read back its results. Problems esbuild reports become compile errors with paths
 * relative to the source root; those that belong to no source file go to app.json.
 */
#include "compiler/script_bundler.h"

#include <json/reader.h>
#include <json/value.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <system_error>

#include "compiler/bundler_inputs.h"
#include "compiler/import_lists.h"
#include "compiler/incremental_bundler.h"
#include "compiler/private_folder.h"
#include "platform/child_process.h"
#include "rules/config_nesting.h"
#include "rules/entry_names.h"
#include "compiler/script_text.h"
#include "platform/new_file.h"
#include "platform/path_bytes.h"

namespace qvapkg::compiler {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kScriptExtensions[] = {".js", ".mjs", ".cjs", ".jsx", ".ts",
                                                   ".mts", ".cts", ".tsx", ".json"};
// What of the bundler's own report is read back.
constexpr std::uintmax_t kReportLimit = 1 << 20;
constexpr const char* kEntryName = "service-entry.js";

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Only kCreated counts as success, so a path that already exists is an error. The result of making
// the parent folders is not looked at, because without them creating the file fails and is
// reported here.
bool WriteNewFile(const fs::path& path, std::string_view bytes, std::string& error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::string reason;
  if (tool::CreateNewFile(path, bytes, tool::FileAccess::kShared, reason) !=
      tool::NewFileResult::kCreated) {
    error = tool::NativePathText(path) + ": cannot write the bundler's copy";
    return false;
  }
  return true;
}

// Reads at most limit bytes. A longer file still gives true, with out holding just its beginning;
// false means that the size could not be had or the read failed.
bool ReadWholeFile(const fs::path& path, std::uintmax_t limit, std::string& out) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return false;
  std::ifstream in(path, std::ios::binary);
  out.assign(static_cast<std::size_t>(std::min(size, limit)), '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(in) || in.eof();
}

// esbuild's report, one block per problem:
//   ✘ [ERROR] Expected ";" but found "x"
//
//       pages/a/a.js:3:10:
// with a 0-based column.
void ReadBundlerReport(const std::string& report, CompileErrors& errors) {
  // The first group is greedy and leaves only the last two numbers for line and column, so a file
  // name may itself hold colons.
  static const std::regex kLocation(R"(^\s+(.+):([0-9]+):([0-9]+):\s*$)");
  std::istringstream lines(report);
  std::string line;
  CompileError* open = nullptr;
  const std::string marker = "[ERROR] ";
  while (std::getline(lines, line)) {
    const std::size_t at = line.find(marker);
    // The cross takes three bytes in UTF-8 and the space one, which puts the marker at byte 4.
    // Further along a line the same text is part of a message or of quoted source, not the start
    // of a problem.
    if (at != std::string::npos && at < 8) {
      errors.push_back(CompileError{"", 0, 0, line.substr(at + marker.size())});
      open = &errors.back();
      continue;
    }
    // Blank lines between a message and its location are passed over. The first line that is not
    // blank decides: open is cleared after it, matched or not, so an error without a location
    // keeps its empty file name.
    if (open == nullptr || line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::smatch match;
    if (std::regex_match(line, match, kLocation)) {
      std::string file = match[1];
      if (file.compare(0, 2, "./") == 0) file.erase(0, 2);
      open->file = file;
      open->line = std::stoi(match[2]);
      open->column = std::stoi(match[3]) + 1;
    }
    open = nullptr;
  }
}

// The map names sources relative to the output's folder; the package's
// readers want them relative to the source root.
bool RebaseSourceMap(const std::string& text, std::string& out) {
  Json::Value map;
  Json::Reader reader;
  // JsonCpp's reader recurses into nested values, so the depth is bounded on the raw text before
  // it parses.
  if (FindNestingBeyond(text, kMaxConfigNesting) != std::string::npos ||
      !reader.parse(text, map, false) || !map.isObject()) {
    return false;
  }
  Json::Value& sources = map["sources"];
  for (Json::Value& source : sources) {
    std::string name = source.asString();
    // The bundle lies in out, beside app and the entry script: "../app/pages/a/a.js" becomes
    // "pages/a/a.js", and "../service-entry.js" loses its "../". Names of another form stay as
    // they are.
    if (name.compare(0, 7, "../app/") == 0) {
      name.erase(0, 7);
    } else if (name == std::string("../") + kEntryName) {
      name = kEntryName;
    }
    source = name;
  }
  out = CompactJson(map);
  return true;
}

}  // namespace

// Both LastBundle::Of and RunBundler choose files by this test. They have to agree: a file copied
// for esbuild but left out of the digest could change without the cached bundle being dropped.
bool IsScriptInput(std::string_view path) {
  for (std::string_view extension : kScriptExtensions) {
    if (EndsWith(path, extension)) return true;
  }
  return false;
}

namespace {

// The last good bundle and a digest of everything it was made from: a save
// that changed no script (a template, a style) takes it again instead of
// running the bundler.  One entry, so it costs at most one bundle's memory.
class LastBundle {
 public:
  using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

  static LastBundle& Instance() {
    static LastBundle last;
    return last;
  }

  // What esbuild is given: its own path, the entry script, and each input's
  // name and bytes, each framed by its length so that no two differ only
  // in where one ends.
  static Digest Of(const fs::path& esbuild, const std::string& entry, const SourceTree& sources) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    const auto add = [&](std::string_view bytes) {
      const std::uint64_t size = bytes.size();
      // The size goes in with the host's byte order, which is enough for a digest that is only
      // compared within this process.
      EVP_DigestUpdate(context.get(), &size, sizeof size);
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size());
    };
    add(tool::PathBytes(esbuild));
    add(entry);
    for (const auto& [path, bytes] : sources) {
      if (!IsScriptInput(path)) continue;
      add(path);
      add(bytes);
    }
    Digest digest{};
    EVP_DigestFinal_ex(context.get(), digest.data(), nullptr);
    return digest;
  }

  // Copies the bundle while holding the lock, so that a Keep on another thread cannot change it
  // midway. On a miss out is left untouched.
  bool Find(const Digest& digest, BundledScript& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!held_ || digest != digest_) return false;
    out = bundle_;
    return true;
  }

  // Replaces the single entry. Find and Keep lock separately, so two builds that miss at the same
  // time both run the bundler, and the later Keep stays.
  void Keep(const Digest& digest, const BundledScript& bundle) {
    std::lock_guard<std::mutex> lock(mutex_);
    digest_ = digest;
    bundle_ = bundle;
    held_ = true;
  }

 private:
  std::mutex mutex_;
  // False until the first Keep; before that digest_ belongs to no bundle and must not be compared.
  bool held_ = false;
  Digest digest_{};
  BundledScript bundle_;
};

// Declared early because BundleServiceScripts calls it; the body follows where the unnamed
// namespace is reopened.
bool RunBundler(const fs::path& esbuild, const std::string& entry, const SourceTree& sources,
                BundledScript& out, CompileErrors& errors);

}  // namespace

std::string EntryScript(const ServiceScripts& scripts, std::string_view folder) {
  std::string entry;
  const auto define = [&](const std::string& file) {
    entry += "__qvDefine__(" + JsonForInlineScript(Json::Value(file)) +
             ", function () { require(" + JsonForInlineScript(Json::Value(std::string(folder) + file)) +
             "); });\n";
  };
  const auto load = [&](const char* loader, const std::string& name, const std::string& file) {
    entry += std::string(loader) + "(" + JsonForInlineScript(Json::Value(name)) + ", " +
             JsonForInlineScript(Json::Value(file)) + ");\n";
  };
  if (!scripts.app.empty()) define(scripts.app);
  for (const auto& [name, file] : scripts.components) define(file);
  for (const auto& [route, file] : scripts.pages) define(file);
  if (!scripts.app.empty()) {
    entry += "__qvRequire__(" + JsonForInlineScript(Json::Value(scripts.app)) + ");\n";
  }
  for (const auto& [name, file] : scripts.components) load("__qvLoadComponent__", name, file);
  for (const auto& [route, file] : scripts.pages) load("__qvLoadPage__", route, file);
  return entry;
}

// Searches from the end, as a bundled script may hold the same text while esbuild puts its own
// comment last. The name sought follows from --outfile in RunBundler and has to change with it; a
// script without the comment is left alone.
void PointAtServedMap(std::string& script) {
  const std::string comment = "//# sourceMappingURL=app-service.js.map";
  const std::size_t at = script.rfind(comment);
  if (at != std::string::npos) {
    script.replace(at, comment.size(),
                   "//# sourceMappingURL=" + std::string(kServiceScriptMapEntry));
  }
}

// Moves an error to app.json, with no position, when its file is unknown, lies outside the copied
// sources or is the generated entry script. A package's own file named service-entry.js keeps its
// errors.
void BlameTheBuild(const SourceTree& sources, CompileError& error) {
  if (error.file.empty() || error.file.starts_with("../") ||
      (error.file == kEntryName && !sources.contains(error.file))) {
    error.file = "app.json";
    error.line = error.column = 0;
  }
}

// Matches whole folder names at the front or deeper down: "lib/node_modules/x.js" counts,
// "my_node_modules/x.js" does not.
bool IsInNodeModules(std::string_view path) {
  return path.compare(0, 13, "node_modules/") == 0 ||
         path.find("/node_modules/") != std::string_view::npos;
}

bool BundleServiceScripts(const SourceTree& sources, const ServiceScripts& scripts,
                          BundledScript& out, CompileErrors& errors,
                          IncrementalBundler* incremental) {
  if (incremental != nullptr) return incremental->Bundle(sources, scripts, out, errors);
  const auto fail = [&](const std::string& message) {
    errors.push_back(CompileError{"app.json", 0, 0, message});
    return false;
  };
  const char* chosen = std::getenv("QVAPKG_ESBUILD");
  // An empty QVAPKG_ESBUILD counts as unset.
  const fs::path esbuild = FindProgram(chosen != nullptr && *chosen ? chosen : "esbuild");
  if (esbuild.empty()) {
    return fail("esbuild, which builds the scripts, was not found: install Debian's esbuild "
                "package (sudo apt-get install esbuild) or npm's, or name it in QVAPKG_ESBUILD");
  }
  const std::string entry = EntryScript(scripts, "./app/");
  const LastBundle::Digest digest = LastBundle::Of(esbuild, entry, sources);
  if (LastBundle::Instance().Find(digest, out)) return true;
  if (!RunBundler(esbuild, entry, sources, out, errors)) return false;
  // Reached only after success, so a failed build is never cached and the next call reports its
  // errors afresh.
  LastBundle::Instance().Keep(digest, out);
  return true;
}

namespace {

bool RunBundler(const fs::path& esbuild, const std::string& entry, const SourceTree& sources,
                BundledScript& out, CompileErrors& errors) {
  const auto fail = [&](const std::string& message) {
    errors.push_back(CompileError{"app.json", 0, 0, message});
    return false;
  };
  PrivateFolder folder;
  std::string error;
  if (!folder.Create("qvapkg-scripts-", error)) return fail(error);
  const fs::path app = folder.path() / "app";
  for (const auto& [path, bytes] : sources) {
    if (!IsScriptInput(path)) continue;
    if (!WriteNewFile(app / fs::path(path), bytes, error)) return fail(error);
  }
  std::error_code ec;
  // With no script among the sources nothing has made app yet, and the child needs it as its
  // working folder.
  fs::create_directories(app, ec);
  if (!WriteNewFile(folder.path() / kEntryName, entry, error)) return fail(error);

  ChildRun run;
  run.program = esbuild;
  // Paths here are relative to app, the working folder, so esbuild reports a source as
  // "pages/a/a.js", the name it has in the source tree. A log limit of 0 lifts esbuild's cap on
  // the number of messages shown.
  run.arguments = {std::string("../") + kEntryName,
                   "--bundle",
                   "--format=iife",
                   "--platform=browser",
                   "--sourcemap",
                   "--sources-content=true",
                   "--charset=utf8",
                   "--color=false",
                   "--log-level=error",
                   "--log-limit=0",
                   "--resolve-extensions=.ts,.tsx,.mts,.cts,.js,.jsx,.mjs,.cjs,.json",
                   "--metafile=../out/meta.json",
                   "--outfile=../out/app-service.js"};
  run.working_folder = app;
  // Bare names that no package of node_modules holds resolve from the
  // source root, as the runtime's own require did ("utils/todos").
  run.environment = {{"NODE_PATH", tool::NativePathText(app)}};
  run.output_file = folder.path() / "report.txt";
  run.time_limit = kBundleTimeLimit;
  run.memory_limit = kBundleMemoryLimit;
  const ChildOutcome outcome = RunChildProcess(run);
  if (!outcome.started) return fail("esbuild did not start: " + outcome.error);
  if (outcome.timed_out) {
    return fail("esbuild took longer than " + std::to_string(kBundleTimeLimit.count()) +
                " s and was stopped: does a script import a file that never ends, such as a "
                "pipe or a device?");
  }
  std::string report;
  ReadWholeFile(run.output_file, kReportLimit, report);
  // Tested before the report is read for problems, so that running out of memory gets this
  // explanation instead of the raw report.
  if (outcome.exit_code != 0 && report.find("out of memory") != std::string::npos) {
    return fail("esbuild needed more than " + std::to_string(kBundleMemoryLimit >> 20) +
                " MB and was stopped: does a script import a file without end, such as "
                "/dev/zero?");
  }
  if (outcome.exit_code != 0) {
    const std::size_t before = errors.size();
    ReadBundlerReport(report, errors);
    // Starts at the count taken before, so errors the caller had already collected are not moved
    // to app.json.
    for (std::size_t i = before; i < errors.size(); ++i) BlameTheBuild(sources, errors[i]);
    if (errors.size() == before) {
      return fail("esbuild failed (exit status " + std::to_string(outcome.exit_code) +
                  "): " + report);
    }
    return false;
  }
  std::string metafile;
  // Up to 64 MiB of the metafile is read. The inputs are checked before the bundle is loaded, so a
  // refusal leaves out untouched.
  if (!ReadWholeFile(folder.path() / "out/meta.json", kReportLimit * 64, metafile) ||
      !CheckBundlerInputs(metafile, folder.path() / "app", folder.path() / kEntryName, sources,
                          errors)) {
    return false;
  }
  std::string map;
  const fs::path bundle = folder.path() / "out/app-service.js";
  constexpr std::uintmax_t kNoLimit = ~std::uintmax_t{0};
  if (!ReadWholeFile(bundle, kNoLimit, out.script) ||
      !ReadWholeFile(folder.path() / "out/app-service.js.map", kNoLimit, map) ||
      !RebaseSourceMap(map, out.source_map)) {
    // The script may have been read before the map failed; clearing both keeps half a bundle from
    // reaching the caller.
    out = BundledScript{};
    return fail("esbuild reported success but wrote no usable bundle");
  }
  AddImportLists(out.script, metafile, sources);
  PointAtServedMap(out.script);
  return true;
}

}  // namespace
}  // namespace qvapkg::compiler
