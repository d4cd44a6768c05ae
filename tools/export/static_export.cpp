/*
 * Plans and writes a site of plain files from an app's request paths. PlanExport gathers the paths
 * into a sorted set, maps each to a file through SiteFileFor and refuses names that clash.
 * WriteSite then asks for each planned path in turn, writes the body and hands text bodies to a
 * SiblingWriter. Its worker threads compress them and fill one result slot per request, and
 * WriteSite merges the slots after Finish has joined the threads. WriteSite maps the paths again
 * without looking at the reason, so it relies on a plan that PlanExport accepted.
 */
#include "export/static_export.h"

#include <json/json.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "export/precompressed.h"
#include "platform/new_file.h"
#include "platform/path_bytes.h"
#include "rules/config_nesting.h"
#include "rules/entry_names.h"
#include "signature/sha256_digest.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kShellFile = "index.html";

// Takes the length of each sequence from its lead byte, gathers six bits from each byte that
// follows, and checks the code against the least value that length may hold. For example, C0 AF
// gives length 2 and code 0x2F, which is below 0x80, so it is refused.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2;
      code = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      code = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4;
      code = byte & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// The view pages of the pages that app-config.json lists as texts.
std::vector<std::string> ViewPageRequests(std::string_view app_config) {
  std::vector<std::string> requests;
  // The library reads a configuration nested deeper as none; the reader
  // would recurse once per level.
  if (app_config.empty() ||
      FindNestingBeyond(app_config, kMaxConfigNesting) != std::string_view::npos) {
    return requests;
  }
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value config;
  std::string problems;
  // The object test has to come before config["pages"], since jsoncpp's operator[] does not accept
  // a value that is neither an object nor null.
  if (!reader->parse(app_config.data(), app_config.data() + app_config.size(), &config,
                     &problems) ||
      !config.isObject() || !config["pages"].isArray()) {
    return requests;
  }
  for (const Json::Value& page : config["pages"]) {
    if (page.isString()) requests.push_back(std::string(kAppPathPrefix) + page.asString() + ".qvml");
  }
  return requests;
}

// Quotes a path for a message. Control bytes, backslashes and quotes become \x and two hex digits,
// so a"b is shown as "a\x22b"; bytes from 0x80 up pass unchanged.
std::string ShowPath(std::string_view path) {
  std::string shown;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '"') {
      static constexpr char kDigits[] = "0123456789abcdef";
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 0x0F];
    } else {
      shown += c;
    }
  }
  return "\"" + shown + "\"";
}

// Makes the missing parent folders first, then the file, and treats a file that is already there
// as an error. WriteSite and the workers call it at the same time for different files.
bool WriteNew(const fs::path& file, std::string_view bytes, std::string& error) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) {
    error = "\"" + PathBytes(file.parent_path()) + "\": cannot create it: " + ec.message();
    return false;
  }
  switch (CreateNewFile(file, bytes, FileAccess::kShared, error)) {
    case NewFileResult::kCreated:
      return true;
    case NewFileResult::kExists:
      // The folder is this export's own and every name is written once; a
      // file system that folds letter case makes two names one.
      error = "\"" + PathBytes(file) + "\" exists already; the folder's file system may not "
              "tell names apart that differ in letter case only";
      return false;
    case NewFileResult::kFailed:
      return false;
  }
  return false;
}

}  // namespace

// The path is checked but not decoded or rewritten: one that passes comes back without its first
// slash. "/css/app.css" splits into css and app.css and gives css/app.css, while "/a/" ends in an
// empty part and is refused.
std::string SiteFileFor(std::string_view request, std::string& why) {
  if (request == "/") return std::string(kShellFile);
  if (!request.starts_with('/')) {
    why = "it does not begin with \"/\", so no browser request reaches it";
    return {};
  }
  for (const char c : request) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      why = "it holds control bytes";
      return {};
    }
    if (c == '\\') {
      why = "it holds a backslash, which browsers turn into \"/\"";
      return {};
    }
  }
  if (!IsUtf8(request)) {
    why = "it is not UTF-8 text";
    return {};
  }
  const std::string_view file = request.substr(1);
  std::size_t start = 0;
  for (;;) {
    // After the last slash find gives npos; min turns that into the end of the text, so the last
    // part is checked too before the loop ends.
    const std::size_t end = std::min(file.find('/', start), file.size());
    const std::string_view segment = file.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") {
      why = "browsers and servers remove its empty, \".\" or \"..\" parts";
      return {};
    }
    if (end == file.size()) break;
    start = end + 1;
  }
  return std::string(file);
}

bool PlanExport(const std::vector<std::string>& entry_names, std::string_view app_config,
                std::span<const std::string_view> builtin_paths, ExportPlan& plan,
                std::string& error) {
  // The set merges a path that several sources name and sorts the rest. "/" thus comes before
  // "/index.html", which the clash message below counts on.
  std::set<std::string> requests = {"/", "/appservice"};
  for (const std::string_view path : builtin_paths) requests.emplace(path);
  for (std::string& page : ViewPageRequests(app_config)) requests.insert(std::move(page));
  for (const std::string& name : entry_names) requests.insert(name);

  plan = ExportPlan{};
  std::map<std::string, std::string> files;  // site file -> request
  for (const std::string& request : requests) {
    std::string why;
    const std::string file = SiteFileFor(request, why);
    if (file.empty()) {
      plan.notes.push_back("not exported: " + ShowPath(request) + ": " + why);
      continue;
    }
    // Two requests share a file only when both "/" and "/index.html" are present, as the other
    // paths just lose their first slash. The later one is "/index.html", so request is the one to
    // name.
    const auto [at, inserted] = files.emplace(file, request);
    if (!inserted) {
      error = "the package holds " + ShowPath(request) + ", and the export needs " +
              ShowPath(file) + " for the app shell page \"/\"";
      return false;
    }
    plan.requests.push_back(request);
  }
  // A name that is a file cannot also be the folder of another.
  for (const auto& [file, request] : files) {
    // Looks up each folder above the file: for a/b/c these are a and then a/b. A hit means that
    // another request needs that name as a file.
    for (std::size_t slash = file.find('/'); slash != std::string::npos;
         slash = file.find('/', slash + 1)) {
      const auto folder = files.find(file.substr(0, slash));
      if (folder != files.end()) {
        error = "the package holds both " + ShowPath(folder->second) + " and " +
                ShowPath(request) + ": no folder can hold the one as a file and the other "
                "below a folder of the same name";
        return false;
      }
    }
  }
  return true;
}

namespace {

// One text file whose siblings are still to be made.
struct SiblingJob {
  std::size_t slot = 0;  // the request's position in the plan
  std::string request;
  std::string file;
  std::string mime;
  std::string body;
};

struct SiblingResult {
  std::vector<ExportManifestFile> files;
  std::vector<std::string> notes;
  std::uint64_t text_bytes = 0;
  std::uint64_t gzip_bytes = 0;
  std::uint64_t brotli_bytes = 0;
};

// Compressing at the highest settings costs far more than asking the
// library and writing, so the siblings are made on worker threads while the
// library, which serves one request at a time, is asked on this one.  The
// queue is short, so that only a few bodies wait in memory.
class SiblingWriter {
 public:
  // planned_files is kept by reference and must outlive the writer; the folder is copied.
  SiblingWriter(const fs::path& site_folder, std::string prefix,
                const std::set<std::string>& planned_files, std::size_t slots)
      : site_folder_(site_folder),
        prefix_(std::move(prefix)),
        planned_files_(planned_files),
        results_(slots) {
    // hardware_concurrency may return 0, which clamp raises to one worker.
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
  }
  // Joins the workers on early returns too, since destroying a joinable std::thread ends the
  // program. Unless a worker failed, the jobs still queued are done first.
  ~SiblingWriter() { Finish(); }
  SiblingWriter(const SiblingWriter&) = delete;
  SiblingWriter& operator=(const SiblingWriter&) = delete;

  // False once a worker failed; the error is then final.
  bool Add(SiblingJob job) {
    std::unique_lock lock(mutex_);
    // Blocks while 32 jobs wait. failed_ belongs in the test because workers take no more jobs
    // after a failure, so a full queue would never get room.
    room_.wait(lock, [&] { return queue_.size() < kQueueLength || failed_; });
    if (failed_) return false;
    queue_.push_back(std::move(job));
    ready_.notify_one();
    return true;
  }

  // Waits for the workers; false, with the first error, when one failed.
  bool Finish(std::string* error = nullptr) {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
    // Joining puts the workers' writes before what follows, so failed_, error_ and the results can
    // be read without the lock. With the list cleared, the destructor's second call joins nothing.
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    if (failed_ && error != nullptr) *error = error_;
    return !failed_;
  }

  std::vector<SiblingResult>& results() { return results_; }

 private:
  static constexpr std::size_t kQueueLength = 32;

  void Work() {
    for (;;) {
      SiblingJob job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || closed_ || failed_; });
        // After a failure the jobs left are dropped. After closing alone they are worked off,
        // since a worker then leaves only when the queue is empty.
        if (failed_ || queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
        room_.notify_one();
      }
      std::string error;
      // Runs outside the lock so that workers compress side by side. Each job has its own slot and
      // the vector is not resized, so the result needs no lock.
      if (!Make(job, results_[job.slot], error)) {
        std::lock_guard lock(mutex_);
        // Keeps the first error when several workers fail. Both conditions are woken, as Add may
        // be waiting for room and other workers for jobs.
        if (!failed_) error_ = error;
        failed_ = true;
        room_.notify_all();
        ready_.notify_all();
        return;
      }
    }
  }

  // Walks the table below, in which each row pairs a compressor with the total it adds to. It also
  // returns true when no sibling was worth writing; false stops the whole export.
  bool Make(const SiblingJob& job, SiblingResult& result, std::string& error) const {
    struct Sibling {
      std::string_view suffix;
      std::string_view encoding;
      bool (*compress)(std::string_view, std::string&);
      std::uint64_t SiblingResult::*total;
    };
    static constexpr Sibling kSiblings[] = {
        {".gz", "gzip", GzipCompress, &SiblingResult::gzip_bytes},
        {".br", "br", BrotliCompress, &SiblingResult::brotli_bytes},
    };
    for (const Sibling& sibling : kSiblings) {
      const std::string name = job.file + std::string(sibling.suffix);
      std::string packed;
      if (!sibling.compress(job.body, packed)) {
        error = ShowPath(job.request) + ": " + std::string(sibling.encoding) +
                " compression failed";
        return false;
      }
      // A server sends the sibling in place of the file, so one that saves
      // nothing is not written, nor one whose name a request already uses.
      if (packed.size() >= job.body.size()) continue;
      if (planned_files_.contains(name)) {
        result.notes.push_back("no " + std::string(sibling.suffix) + " sibling for " +
                               ShowPath(job.request) + ": the package holds a file of that name");
        continue;
      }
      if (!WriteNew(site_folder_ / fs::path(name), packed, error)) return false;
      result.files.push_back({prefix_ + name, "", job.mime, std::string(sibling.encoding),
                              packed.size(), HexOf(Sha256Of(packed))});
      result.*sibling.total += packed.size();
      // Set rather than added, so that a body with two siblings counts once. A body of 1000 bytes
      // with siblings of 300 and 250 gives the totals 1000, 300 and 250.
      result.text_bytes = job.body.size();
    }
    return true;
  }

  const fs::path site_folder_;
  const std::string prefix_;
  const std::set<std::string>& planned_files_;
  std::vector<SiblingResult> results_;  // one per slot, each written by one job
  // Guards queue_, closed_, failed_ and error_ while workers run. ready_ wakes the workers, room_
  // wakes Add.
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<SiblingJob> queue_;
  bool closed_ = false;
  bool failed_ = false;
  std::string error_;
  std::vector<std::thread> workers_;
};

}  // namespace

bool WriteSite(const ExportPlan& plan, const AnswerFunction& answer,
               const fs::path& site_folder, std::string_view site_name, SiteSummary& summary,
               std::string& error) {
  // Filled before the writer starts, since the workers read it without a lock.
  std::set<std::string> planned_files;
  for (const std::string& request : plan.requests) {
    std::string why;
    planned_files.insert(SiteFileFor(request, why));
  }
  summary = SiteSummary{};
  summary.notes = plan.notes;
  const std::string prefix = std::string(site_name) + "/";
  std::vector<ExportManifestFile> originals(plan.requests.size());
  SiblingWriter siblings(site_folder, prefix, planned_files, plan.requests.size());
  for (std::size_t slot = 0; slot < plan.requests.size(); ++slot) {
    const std::string& request = plan.requests[slot];
    std::string why;
    const std::string file = SiteFileFor(request, why);
    std::string body;
    std::string mime;
    int status = 0;
    if (!answer(request, body, mime, status) || status != 200) {
      summary.notes.push_back("not exported: " + ShowPath(request) + ": the library answers " +
                              (status > 0 ? std::to_string(status) : "nothing") + " for it");
      continue;
    }
    if (!WriteNew(site_folder / fs::path(file), body, error)) return false;
    originals[slot] = {prefix + file, request, mime, "", body.size(), HexOf(Sha256Of(body))};
    summary.bytes += body.size();
    if (!IsCompressibleType(mime) || body.empty()) continue;
    // The body is moved last, after its size and digest were taken. A false Add means that a
    // worker failed, and Finish below then gives the error.
    if (!siblings.Add({slot, request, file, mime, std::move(body)})) break;
  }
  if (!siblings.Finish(&error)) return false;
  // Merging by slot keeps the files in the order of the plan, whichever worker finished first:
  // each original, then its .gz and .br.
  for (std::size_t slot = 0; slot < originals.size(); ++slot) {
    if (originals[slot].path.empty()) continue;
    summary.files.push_back(std::move(originals[slot]));
    SiblingResult& made = siblings.results()[slot];
    for (ExportManifestFile& file : made.files) summary.files.push_back(std::move(file));
    for (std::string& note : made.notes) summary.notes.push_back(std::move(note));
    summary.text_bytes += made.text_bytes;
    summary.gzip_bytes += made.gzip_bytes;
    summary.brotli_bytes += made.brotli_bytes;
  }
  return true;
}

}  // namespace qvapkg::tool
