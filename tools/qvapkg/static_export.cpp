/*
 * Turns what the library answers for a package into a folder of plain files that a static web
 * server can deliver under the same paths. PlanExport collects the request paths, maps them to
 * file names with SiteFileFor and finds clashes before anything is written. WriteSite takes that
 * plan, asks the answer function for each path, and writes the body together with its gzip and
 * Brotli siblings where they are smaller. It does not check the names again, so it needs a plan
 * that PlanExport accepted. Paths that cannot be exported become notes, while clashes and failed
 * writes end the export.
 */
#include "static_export.h"

#include <json/json.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "new_file.h"
#include "package_writer.h"
#include "precompressed.h"
#include "sha256_digest.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;
namespace {

// The file that stands for the request "/". A package entry "/index.html" maps to the same file,
// which PlanExport reports as an error.
constexpr std::string_view kShellFile = "index.html";

// Decodes each sequence to its code point, because the bit patterns of the bytes alone do not
// reveal overlong forms or surrogates. Empty text passes.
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
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: C3 A9 starts with code 3 and gives 3 * 64 + 0x29 =
      // 0xE9.
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by the sequence length and holds the smallest code that needs that many
    // bytes. C0 AF decodes to 0x2F, a "/" in two bytes; that is below 0x80 and is refused.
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
  if (app_config.empty()) return requests;
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value config;
  std::string problems;
  // A config that does not parse, or has no array of pages, is no error here: the export goes on
  // without view pages. The type checks come before the loop because the config may hold any JSON.
  if (!reader->parse(app_config.data(), app_config.data() + app_config.size(), &config,
                     &problems) ||
      !config.isObject() || !config["pages"].isArray()) {
    return requests;
  }
  for (const Json::Value& page : config["pages"]) {
    // A page listed as "home" gives "/app/home.qvml"; items that are not strings are passed over.
    if (page.isString()) requests.push_back("/app/" + page.asString() + ".qvml");
  }
  return requests;
}

// Escapes control bytes, quotes and backslashes, so that a name taken from a package cannot break
// a message into lines or end its quotes early. The name a"b is shown as "a\x22b". Bytes from 0x80
// up are kept, which leaves UTF-8 names readable.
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

// Creates the missing parent folders, then the file. An existing file counts as a failure rather
// than being replaced.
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

// An empty result means that the request cannot be a file, and only then is why set. A name is
// accepted just when it can be used unchanged, because a browser that rewrote the path would ask
// for a different file.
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
    // min turns "not found" into the end of the text, so the last part is checked like the others.
    // "/a/" splits into "a" and an empty part and is refused.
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
  // A set merges paths that come from several sources, such as a view page that is also a package
  // entry, and gives the plan a fixed order.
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
    // Apart from "/", a file name is the request without its first slash, so only "/" and
    // "/index.html" can meet here. "/" sorts first, which makes request the package's own entry in
    // the message.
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
    // Looks up each parent folder of the file: for "a/b/c" first "a", then "a/b". This needs the
    // complete map, so it cannot be done while the map is being filled.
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

bool WriteSite(const ExportPlan& plan, const AnswerFunction& answer,
               const fs::path& site_folder, std::string_view site_name, SiteSummary& summary,
               std::string& error) {
  // Collected up front because a sibling may be due before the request that owns its name. With
  // "/a.js" and "/a.js.gz" both planned, writing the sibling first would make the later request
  // fail on an existing file.
  std::set<std::string> planned_files;
  for (const std::string& request : plan.requests) {
    std::string why;
    planned_files.insert(SiteFileFor(request, why));
  }
  summary = SiteSummary{};
  summary.notes = plan.notes;
  const std::string prefix = std::string(site_name) + "/";
  for (const std::string& request : plan.requests) {
    std::string why;
    const std::string file = SiteFileFor(request, why);
    std::string body;
    std::string mime;
    int status = 0;
    // A path the library does not answer with 200 is noted and passed over. Its name stays in
    // planned_files, so no sibling takes it either.
    if (!answer(request, body, mime, status) || status != 200) {
      summary.notes.push_back("not exported: " + ShowPath(request) + ": the library answers " +
                              (status > 0 ? std::to_string(status) : "nothing") + " for it");
      continue;
    }
    if (!WriteNew(site_folder / fs::path(file), body, error)) return false;
    // The file itself is recorded with its request and no encoding; a sibling below has an
    // encoding and an empty request.
    summary.files.push_back({prefix + file, request, mime, "", body.size(),
                             HexOf(Sha256Of(body))});
    summary.bytes += body.size();
    if (!IsCompressibleType(mime) || body.empty()) continue;

    // One row per encoding; total points to the summary field that adds up its sizes, so the loop
    // needs no branch for each encoding.
    struct Sibling {
      std::string_view suffix;
      std::string_view encoding;
      bool (*compress)(std::string_view, std::string&);
      std::uint64_t SiteSummary::*total;
    };
    static constexpr Sibling kSiblings[] = {
        {".gz", "gzip", GzipCompress, &SiteSummary::gzip_bytes},
        {".br", "br", BrotliCompress, &SiteSummary::brotli_bytes},
    };
    bool counted = false;
    for (const Sibling& sibling : kSiblings) {
      const std::string name = file + std::string(sibling.suffix);
      std::string packed;
      if (!sibling.compress(body, packed)) {
        error = ShowPath(request) + ": " + std::string(sibling.encoding) + " compression failed";
        return false;
      }
      // A server sends the sibling in place of the file, so one that saves
      // nothing is not written, nor one whose name a request already uses.
      if (packed.size() >= body.size()) continue;
      if (planned_files.contains(name)) {
        summary.notes.push_back("no " + std::string(sibling.suffix) + " sibling for " +
                                ShowPath(request) + ": the package holds a file of that name");
        continue;
      }
      if (!WriteNew(site_folder / fs::path(name), packed, error)) return false;
      summary.files.push_back({prefix + name, "", mime, std::string(sibling.encoding),
                               packed.size(), HexOf(Sha256Of(packed))});
      summary.*sibling.total += packed.size();
      // The original size is added once, however many siblings are written. A 1000-byte body with
      // siblings of 300 and 250 bytes adds 1000 to text_bytes, 300 to gzip_bytes and 250 to
      // brotli_bytes. A body for which no sibling is written adds nothing.
      if (!counted) summary.text_bytes += body.size();
      counted = true;
    }
  }
  return true;
}

}  // namespace qvapkg::tool
