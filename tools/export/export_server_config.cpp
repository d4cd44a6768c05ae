#include "export/export_server_config.h"

#include <map>
#include <set>

#include "platform/path_bytes.h"
#include "rules/entry_names.h"
#include "util/display_name.h"

namespace qvapkg::tool {
namespace {

// What the library answers when a path's extension says nothing.
constexpr std::string_view kDefaultType = "text/html";

// The extension a server reads from a request path: after the last "." of
// the last segment, in lower case (nginx and Caddy both ignore case here).
std::string ServerExtension(std::string_view request) {
  const std::size_t slash = request.rfind('/');
  const std::string_view name = request.substr(slash == std::string_view::npos ? 0 : slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// A double-quoted string; both servers read \" and \\ in one.
std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Where nginx takes variables (root, try_files), "$" starts one, quoted or
// not, and there is no escape for it.
bool NginxReadsVariable(std::string_view text) { return text.find('$') != std::string_view::npos; }

// Caddy expands "{...}" placeholders (and "{$NAME}" from its environment)
// in paths and matchers, reads "*", "?" and "[" in a path matcher as
// patterns and "%" as an escaped form, and its quoted strings give "\" a
// meaning: none of them can be written literally everywhere.
bool CaddyReadsSpecially(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (std::string_view("{}*?[]%\\").find(c) != std::string_view::npos) return true;
  }
  return false;
}

// A name for a comment line: no line break, and nothing a server could read.
std::string CommentText(std::string_view text) {
  std::string shown;
  for (const char c : DisplayName(text)) {
    if (c == '$' || c == '{' || c == '}') {
      shown += c == '$' ? "\\x24" : c == '{' ? "\\x7b" : "\\x7d";
    } else {
      shown += c;
    }
  }
  return shown;
}

// Leaves an entry out: a comment in the configuration and a note for the
// person exporting.
void LeaveOut(std::string_view config, std::string_view what, std::string_view why,
              std::string& text, std::vector<std::string>& notes) {
  text += "# Left out: " + CommentText(what) + ": " + std::string(why) + "\n";
  notes.push_back(std::string(config) + ": left out " + DisplayName(what) + ": " +
                  std::string(why));
}

// Both servers add these to every answer, as serve does: no page of another
// origin may frame the app.
constexpr std::string_view kFrameAncestors = "frame-ancestors 'self'";
constexpr std::string_view kFrameOptions = "SAMEORIGIN";

struct TypePlan {
  std::map<std::string, std::string> by_extension;  // extension -> type
  // Requests whose type the extension rule gets wrong, with their type.
  std::map<std::string, std::string> exceptions;
};

// Each extension takes the type most of its files have; the rest, and the
// files without an extension whose type is not the default, are exceptions.
TypePlan PlanTypes(const std::vector<ExportManifestFile>& files) {
  std::map<std::string, std::map<std::string, int>> counts;
  for (const ExportManifestFile& file : files) {
    if (file.request.empty() || file.request == "/") continue;
    const std::string extension = ServerExtension(file.request);
    if (!extension.empty()) ++counts[extension][file.type];
  }
  TypePlan plan;
  for (const auto& [extension, types] : counts) {
    auto best = types.begin();
    for (auto it = types.begin(); it != types.end(); ++it) {
      if (it->second > best->second) best = it;
    }
    plan.by_extension[extension] = best->first;
  }
  for (const ExportManifestFile& file : files) {
    if (file.request.empty() || file.request == "/") continue;
    const std::string extension = ServerExtension(file.request);
    const std::string expected =
        extension.empty() ? std::string(kDefaultType) : plan.by_extension[extension];
    if (file.type != expected) plan.exceptions[file.request] = file.type;
  }
  return plan;
}

// The app prefix without its final "/": "/app".
std::string AppPrefixStem() {
  return std::string(kAppPathPrefix.substr(0, kAppPathPrefix.size() - 1));
}

// The request below the app prefix that the library answers as it answers
// request ("/app/a.js" for "/a.js"), or empty for a request below it already.
std::string AppTwin(const std::string& request) {
  if (request.starts_with(kAppPathPrefix)) return {};
  return AppPrefixStem() + request;
}

// The pattern of a request below the app prefix, the path after it captured
// with its "/".
std::string AppPrefixPattern() { return "^" + AppPrefixStem() + "(/.*)$"; }

// The request paths of the site files, for the app prefix fallback's twins.
std::set<std::string> Requests(const std::vector<ExportManifestFile>& files) {
  std::set<std::string> requests;
  for (const ExportManifestFile& file : files) {
    if (!file.request.empty()) requests.insert(file.request);
  }
  return requests;
}

}  // namespace

std::string NginxSiteConfig(const std::vector<ExportManifestFile>& files,
                            const std::filesystem::path& site_root,
                            std::vector<std::string>& notes) {
  const TypePlan types = PlanTypes(files);
  const std::set<std::string> requests = Requests(files);
  std::string text =
      "# Written by qvapkg export.  Include it inside a server block:\n"
      "#   server { listen 8080; include /path/to/this/nginx.conf; }\n"
      "# It serves the site folder as the qvapkg library answers the app.\n";
  const std::string root = PathBytes(site_root);
  if (NginxReadsVariable(root)) {
    LeaveOut("nginx.conf", "root " + root,
             "the site folder's path holds a \"$\", which nginx would read as a variable: "
             "move the export, or set root by hand",
             text, notes);
  } else {
    text += "root " + Quote(root) + ";\n";
  }
  text +=
      "index index.html;\n"
      "add_header Content-Security-Policy " + Quote(kFrameAncestors) + " always;\n"
      "add_header X-Frame-Options " + std::string(kFrameOptions) + " always;\n"
      "# The library's MIME types, not nginx's own table.\n"
      "default_type " + std::string(kDefaultType) + ";\n"
      "types_hash_max_size 4096;\n"
      "types_hash_bucket_size 128;\n"
      "types {\n";
  std::map<std::string, std::vector<std::string>> by_type;
  for (const auto& [extension, type] : types.by_extension) by_type[type].push_back(extension);
  for (const auto& [type, extensions] : by_type) {
    text += "    " + type;
    for (const std::string& extension : extensions) text += " " + Quote(extension);
    text += ";\n";
  }
  text +=
      "}\n"
      "# The .gz siblings; with the brotli module, brotli_static serves the .br ones.\n"
      "gzip_static on;\n"
      "# brotli_static on;\n"
      "# A request below " + std::string(kAppPathPrefix) +
      " finds the file without that prefix when the\n"
      "# site holds none of its own.\n"
      "location ~ " + AppPrefixPattern() + " {\n"
      "    try_files $uri $1 =404;\n"
      "}\n";
  for (const auto& [request, type] : types.exceptions) {
    text += "location = " + Quote(request) + " {\n    types { }\n    default_type " + type +
            ";\n}\n";
    const std::string twin = AppTwin(request);
    if (!twin.empty() && !requests.contains(twin)) {
      if (NginxReadsVariable(request)) {
        LeaveOut("nginx.conf", twin,
                 "nginx would read its \"$\" as a variable; it is answered with the type its "
                 "extension gives",
                 text, notes);
        continue;
      }
      text += "location = " + Quote(twin) + " {\n    types { }\n    default_type " + type +
              ";\n    try_files " + Quote(twin) + " " + Quote(request) + " =404;\n}\n";
    }
  }
  return text;
}

std::string CaddySiteConfig(const std::vector<ExportManifestFile>& files,
                            const std::filesystem::path& site_root,
                            std::vector<std::string>& notes) {
  const TypePlan types = PlanTypes(files);
  const std::set<std::string> requests = Requests(files);
  std::string text =
      "# Written by qvapkg export.  Paste it inside a site block:\n"
      "#   :8080 {\n"
      "#       <these lines>\n"
      "#   }\n";
  const std::string root = PathBytes(site_root);
  if (CaddyReadsSpecially(root)) {
    LeaveOut("Caddyfile", "root " + root,
             "the site folder's path holds a character that Caddy reads as a placeholder or "
             "pattern: move the export, or set root by hand",
             text, notes);
  } else {
    text += "root * " + Quote(root) + "\n";
  }
  text +=
      "header Content-Security-Policy " + Quote(kFrameAncestors) + "\n"
      "header X-Frame-Options " + std::string(kFrameOptions) + "\n"
      "# A request below " + std::string(kAppPathPrefix) +
      " finds the file without that prefix when the\n"
      "# site holds none of its own.\n"
      "@app_fallback {\n"
      "    path_regexp app " + AppPrefixPattern() + "\n"
      "    not file\n"
      "}\n"
      "rewrite @app_fallback {re.app.1}\n"
      "# The library's MIME types, not Caddy's own table.\n";
  const std::string_view kUntypedWhy =
      "Caddy would read a character of it as a placeholder or pattern; Caddy gives it a type "
      "of its own choosing";
  std::map<std::string, std::vector<std::string>> by_type;
  for (const auto& [extension, type] : types.by_extension) {
    if (CaddyReadsSpecially(extension)) {
      LeaveOut("Caddyfile", "*." + extension, kUntypedWhy, text, notes);
      continue;
    }
    by_type[type].push_back(Quote("*." + extension));
  }
  // Paths without an extension: Caddy would guess their type from the bytes.
  // Nor would it name the shell page "/" as the library does.
  std::vector<std::string>& untyped = by_type[std::string(kDefaultType)];
  for (const std::string& request : requests) {
    if (request == "/") untyped.push_back(Quote(request));
    if (request == "/" || !ServerExtension(request).empty()) continue;
    if (types.exceptions.contains(request)) continue;
    if (CaddyReadsSpecially(request)) {
      LeaveOut("Caddyfile", request, kUntypedWhy, text, notes);
      continue;
    }
    untyped.push_back(Quote(request));
    if (const std::string twin = AppTwin(request); !twin.empty()) untyped.push_back(Quote(twin));
  }
  std::map<std::string, std::string> exceptions;
  for (const auto& [request, type] : types.exceptions) {
    if (CaddyReadsSpecially(request)) {
      LeaveOut("Caddyfile", request, kUntypedWhy, text, notes);
    } else {
      exceptions.emplace(request, type);
    }
  }
  std::string excluded;
  for (const auto& [request, type] : exceptions) {
    excluded += " " + Quote(request);
    if (const std::string twin = AppTwin(request); !twin.empty()) excluded += " " + Quote(twin);
  }
  int number = 0;
  for (const auto& [type, paths] : by_type) {
    if (paths.empty()) continue;
    const std::string name = "@type" + std::to_string(number++);
    text += name + " {\n    path";
    for (const std::string& path : paths) text += " " + path;
    text += "\n";
    if (!excluded.empty()) text += "    not path" + excluded + "\n";
    text += "}\nheader " + name + " Content-Type " + Quote(type) + "\n";
  }
  for (const auto& [request, type] : exceptions) {
    const std::string name = "@type" + std::to_string(number++);
    text += name + " path " + Quote(request);
    if (const std::string twin = AppTwin(request); !twin.empty()) text += " " + Quote(twin);
    text += "\nheader " + name + " Content-Type " + Quote(type) + "\n";
  }
  text +=
      "# The .br and .gz siblings, for clients that accept them.\n"
      "file_server {\n"
      "    precompressed br gzip\n"
      "}\n";
  return text;
}

}  // namespace qvapkg::tool
