/*
 * Compiles a source tree into package entries: the app configuration, an HTML entry per page, the
 * page frame script with templates and components, the app style, the service script with its map,
 * and the static files. CompileApp strips byte-order marks and hands the texts to one AppCompiler,
 * whose steps share the page list, the component compiler and one error list. Most problems are
 * collected rather than ending the run, so one compile reports many; with any error the entries
 * are emptied. The errors are then sorted and freed of repeats before they reach the caller.
 */
#include "compiler/app_compiler.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>
#include <string_view>

#include "rules/config_nesting.h"
#include "rules/entry_names.h"
#include "compiler/base64.h"
#include "compiler/component_compiler.h"
#include "compiler/page_frame_entry.h"
#include "compiler/page_initial_data.h"
#include "compiler/parsed_qvml_cache.h"
#include "compiler/qvml_linker.h"
#include "compiler/qvss_check.h"
#include "compiler/script_bundler.h"
#include "compiler/style_entries.h"
#include "compiler/script_text.h"

namespace qvapkg::compiler {
namespace {

constexpr const char* kAppJson = "app.json";

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The pointer leads into the tree itself, so it holds only as long as the tree is alive and the
// entry stays in it.
const std::string* Find(const SourceTree& sources, const std::string& path) {
  const auto it = sources.find(path);
  return it == sources.end() ? nullptr : &it->second;
}

// Adds located errors to the caller's list, which may already hold some.
class ErrorSink {
 public:
  // Remembers how many errors were there already, so that Any() reports only those added since,
  // including ones that other compilers append to the same list directly.
  explicit ErrorSink(CompileErrors& errors)
      : errors_(errors), count_before_(errors.size()) {}

  void At(const std::string& file, const std::string& text, std::size_t offset,
          const std::string& message) {
    CompileError error;
    error.file = file;
    LineAndColumnAt(text, offset, error.line, error.column);
    error.message = message;
    errors_.push_back(error);
  }

  void InFile(const std::string& file, const std::string& message) {
    // Line and column 0 stand for an error about the file as a whole.
    errors_.push_back(CompileError{file, 0, 0, message});
  }

  // An error at a value of a parsed JSON document.
  void AtValue(const std::string& file, const std::string& text,
               const Json::Value& value, const std::string& message) {
    // The offset was recorded by the parser, so text must be the very text that value was parsed
    // from; a value built in code has no useful place.
    At(file, text, static_cast<std::size_t>(value.getOffsetStart()), message);
  }

  bool Any() const { return errors_.size() > count_before_; }
  CompileErrors& errors() { return errors_; }

 private:
  CompileErrors& errors_;
  std::size_t count_before_;
};

bool ParseJsonFile(const std::string& file, const std::string& text,
                   Json::Value& value, ErrorSink& sink) {
  // The reader recurses per level and throws past its own limit; the
  // library reads no configuration deeper than kMaxConfigNesting anyway.
  const std::size_t too_deep = FindNestingBeyond(text, kMaxConfigNesting);
  if (too_deep != std::string_view::npos) {
    sink.At(file, text, too_deep,
            "nests arrays and objects deeper than " +
                std::to_string(kMaxConfigNesting) +
                " levels, more than the library reads");
    return false;
  }
  Json::Reader reader(Json::Features::strictMode());
  // Valid JSON that is not an object, such as [], falls through with no parser problem recorded
  // and gets the "must hold a JSON object" message below. Otherwise only the first problem is
  // reported, since later ones often follow from it.
  if (reader.parse(text, value, false) && value.isObject()) return true;
  const auto problems = reader.getStructuredErrors();
  if (!problems.empty()) {
    std::string message = problems[0].message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
      message.pop_back();
    }
    sink.At(file, text, static_cast<std::size_t>(problems[0].offset_start),
            "not valid JSON: " + message);
  } else {
    sink.At(file, text, 0, "must hold a JSON object");
  }
  return false;
}

// An icon path of the tab bar, relative to the source root.
std::string SourcePathOf(std::string path) {
  while (!path.empty() && path[0] == '/') path.erase(0, 1);
  // Leading slashes go first, so "/./icons/a.png" becomes "./icons/a.png" and then "icons/a.png",
  // the form of the keys in the source tree.
  if (path.compare(0, 2, "./") == 0) path.erase(0, 2);
  return path;
}

// Editors on some systems begin text files with a UTF-8 byte-order mark,
// which is no part of the text: it would break JSON and show in pages.
// Static files keep their bytes.
SourceTree WithoutByteOrderMarks(const SourceTree& sources) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  SourceTree out = sources;
  for (auto& [path, text] : out) {
    // A .json file counts as text only beside a .qvml of the same stem, where it configures a page
    // or component: pages/about/about.json does when pages/about/about.qvml exists. Other JSON
    // files are static and keep their bytes.
    const bool is_text = path == kAppJson || EndsWith(path, ".qvml") ||
                         EndsWith(path, ".qvss") || EndsWith(path, ".js") ||
                         EndsWith(path, ".ts") ||
                         (EndsWith(path, ".json") &&
                          sources.count(path.substr(0, path.size() - 5) + ".qvml") != 0);
    if (is_text && text.compare(0, kBom.size(), kBom) == 0) text.erase(0, kBom.size());
  }
  return out;
}

// Serves one compile: the page lists grow in ReadPages and are not cleared. It keeps references to
// the sources and the error list, which must outlive it.
class AppCompiler {
 public:
  AppCompiler(const SourceTree& sources, const StaticFiles* statics,
              IncrementalBundler* bundler, CompileErrors& errors)
      : sources_(sources), statics_(statics), bundler_(bundler), sink_(errors),
        components_(sources, errors) {}

  // files, when given, receives the static files that stay on disk.
  bool Compile(PackageEntries& entries, std::vector<tool::PackageSource>* files) {
    const std::string* app_json = Find(sources_, kAppJson);
    if (app_json == nullptr) {
      sink_.InFile(kAppJson, "missing: the source folder needs an app.json that lists the pages");
      return false;
    }
    app_text_ = app_json;
    Json::Value app;
    if (!ParseJsonFile(kAppJson, *app_json, app, sink_)) return false;

    // Comes first because the entry page, the tab bar and the page compile all rely on pages_. The
    // app's component tags must likewise be set before CompilePages, which starts each page's tags
    // from them.
    ReadPages(app);
    std::map<std::string, std::string> app_tags;
    components_.ReadUsing(kAppJson, *app_json, app, app_tags);
    components_.SetAppTags(app_tags);
    // config is a copy to be rewritten, while app stays as parsed, because error places are taken
    // from the offsets of its values. The app's "window" moves to "global" > "window" in the copy.
    Json::Value config = app;
    config.removeMember("window");
    if (app.isMember("window")) {
      if (!app["window"].isObject()) {
        sink_.AtValue(kAppJson, *app_text_, app["window"], "\"window\" must be an object");
      }
      config["global"]["window"] = app["window"];
    }
    CheckEntryPage(app);
    CompileTabBar(app, config);
    CompilePages(config, entries);
    CompileAppStyle(entries);
    CompileServiceScript(entries);
    CopyStaticFiles(entries, files);
    // Written last, since the tab bar and page steps still change config. IsTaken therefore has to
    // test for this name itself, as the entry is not there yet when static files are copied.
    entries[std::string(kAppConfigEntry)] = CompactJson(config);
    // The steps above go on after an error so that their problems are reported together; what they
    // produced is dropped here, so a failed compile leaves no partial package.
    if (sink_.Any()) {
      entries.clear();
      if (files != nullptr) files->clear();
      return false;
    }
    return true;
  }

 private:
  void ReadPages(const Json::Value& app) {
    const Json::Value& pages = app["pages"];
    if (!pages.isArray() || pages.empty()) {
      // A missing "pages" is a null value with no place in the text, so the error points at the
      // whole document instead.
      sink_.AtValue(kAppJson, *app_text_, pages.isNull() ? app : pages,
                    "\"pages\" must list at least one page, such as \"pages/index/index\"");
      return;
    }
    std::set<std::string> seen;
    for (const Json::Value& page : pages) {
      if (!page.isString() || page.asString().empty()) {
        sink_.AtValue(kAppJson, *app_text_, page, "a page must be a non-empty string");
        continue;
      }
      const std::string path = page.asString();
      if (path[0] == '/' || EndsWith(path, ".qvml") || EndsWith(path, ".js") ||
          EndsWith(path, ".ts") || EndsWith(path, ".html")) {
        sink_.AtValue(kAppJson, *app_text_, page,
                      "page \"" + path + "\" must be written without a leading \"/\" and without an extension");
        continue;
      }
      if (!seen.insert(path).second) {
        sink_.AtValue(kAppJson, *app_text_, page, "page \"" + path + "\" is listed twice");
        continue;
      }
      // A missing template or script is reported, but the page is still recorded. Otherwise a tab
      // or entry page naming it would add a second, misleading error.
      if (Find(sources_, path + ".qvml") == nullptr) {
        sink_.AtValue(kAppJson, *app_text_, page,
                      "page \"" + path + "\" has no file " + path + ".qvml");
      }
      const std::string script = ScriptOf(path);
      if (script.empty()) {
        sink_.AtValue(kAppJson, *app_text_, page,
                      "page \"" + path + "\" has no file " + path + ".js (or " + path + ".ts)");
      }
      // Both lists grow together, so that index i means the same page in each; a missing script is
      // kept as an empty string.
      pages_.push_back(path);
      page_scripts_.push_back(script);
    }
  }

  // The script of a page or of the app: stem.js, or stem.ts for TypeScript;
  // empty when there is neither.
  std::string ScriptOf(const std::string& stem) const {
    // The order decides when both exist: stem.js wins over stem.ts.
    for (const char* extension : {".js", ".ts"}) {
      if (Find(sources_, stem + extension) != nullptr) return stem + extension;
    }
    return {};
  }

  bool IsPage(const std::string& path) const {
    for (const std::string& page : pages_) {
      if (page == path) return true;
    }
    return false;
  }

  void CheckEntryPage(const Json::Value& app) {
    const Json::Value& entry = app["entryPagePath"];
    if (entry.isNull()) return;
    if (!entry.isString() || !IsPage(entry.asString())) {
      sink_.AtValue(kAppJson, *app_text_, entry, "\"entryPagePath\" must be one of the pages");
    }
  }

  // Replaces the path of an icon in out with its bytes as base64 under data_member. item comes
  // from the parsed app.json and gives the error place, while out is the matching tab in the
  // output. A tab without the icon gets no data member, which is no error.
  void InlineIcon(const Json::Value& item, const char* path_member,
                  const char* data_member, Json::Value& out) {
    const Json::Value& icon = item[path_member];
    out.removeMember(path_member);
    if (icon.isNull()) return;
    if (!icon.isString()) {
      sink_.AtValue(kAppJson, *app_text_, icon, std::string("\"") + path_member + "\" must be a file path");
      return;
    }
    const std::string path = SourcePathOf(icon.asString());
    const std::string* bytes = Find(sources_, path);
    // Declared out here because bytes may point to it until the encoding at the end.
    std::string read;
    // The source tree is searched first; a static file is read from disk only when the tree lacks
    // the path.
    if (bytes == nullptr && statics_ != nullptr) {
      const auto it = statics_->find(path);
      std::string error;
      if (it != statics_->end()) {
        if (!ReadSourceFile(it->second.file, read, error)) {
          sink_.AtValue(kAppJson, *app_text_, icon, "icon file " + path + ": " + error);
          return;
        }
        bytes = &read;
      }
    }
    if (bytes == nullptr) {
      sink_.AtValue(kAppJson, *app_text_, icon, "icon file " + path + " does not exist");
      return;
    }
    out[data_member] = EncodeBase64(*bytes);
  }

  void CompileTabBar(const Json::Value& app, Json::Value& config) {
    const Json::Value& bar = app["tabBar"];
    if (bar.isNull()) return;
    if (!bar.isObject() || !bar["list"].isArray()) {
      sink_.AtValue(kAppJson, *app_text_, bar, "\"tabBar\" must be an object with a \"list\" of tabs");
      return;
    }
    const Json::Value& list = bar["list"];
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
      const Json::Value& item = list[i];
      if (!item.isObject()) {
        sink_.AtValue(kAppJson, *app_text_, item, "a tab must be an object");
        continue;
      }
      const Json::Value& page = item["pagePath"];
      if (!page.isString() || !IsPage(page.asString())) {
        sink_.AtValue(kAppJson, *app_text_, page.isNull() ? item : page,
                      "the \"pagePath\" of a tab must be one of the pages");
      }
      // config started as a copy of app, so index i is the same tab in both. A wrong "pagePath"
      // does not stop the icons from being checked as well.
      Json::Value& out = config["tabBar"]["list"][i];
      InlineIcon(item, "iconPath", "iconData", out);
      InlineIcon(item, "selectedIconPath", "selectedIconData", out);
    }
  }

  void CompilePages(Json::Value& config, PackageEntries& entries) {
    Json::Value templates(Json::objectValue);
    Json::Value named_templates(Json::objectValue);
    Json::Value page_settings(Json::objectValue);
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      const std::string& page = pages_[i];
      QvmlOptions options;
      // A fresh set for each page: the page's own "usingComponents" are read into this copy and do
      // not reach the next page.
      options.components = components_.app_tags();
      Json::Value window(Json::objectValue);
      if (const std::string* json = Find(sources_, page + ".json")) {
        if (ParseJsonFile(page + ".json", *json, window, sink_)) {
          components_.ReadUsing(page + ".json", *json, window, options.components);
          window.removeMember("usingComponents");
          // A page file may hold its settings directly or under "window".
          if (window.isMember("window") && window["window"].isObject()) window = window["window"];
        } else {
          // A failed parse may leave a value that is partly filled or no object, so the page goes
          // on with empty settings.
          window = Json::Value(Json::objectValue);
        }
      }
      // Keyed by the page's path from the root: the library files the
      // settings under "window" > "pages" without the ".html", and each view
      // page looks its own up by its path, "/pages/x/x".
      page_settings["/" + page + ".html"]["window"] = window;
      // ReadPages has already reported a missing template, so it is passed over silently here.
      if (Find(sources_, page + ".qvml") != nullptr) {
        LinkedQvml linked;
        if (LinkQvml(sources_, page + ".qvml", options, linked, sink_.errors())) {
          templates[page] = linked.tree;
          if (!linked.templates.empty()) named_templates[page] = linked.templates;
        }
        components_.CompileUsed(linked);
      }

      std::string style;
      if (const std::string* qvss = Find(sources_, page + ".qvss")) {
        if (CheckQvss(page + ".qvss", *qvss, sink_.errors())) style = *qvss;
      }
      // The page "pages/notes/notes" becomes the entry "/pages/notes/notes.html". A missing style,
      // or one that failed its check, gives an empty string, so the entry is written all the same.
      entries["/" + page + ".html"] = PageStyleEntry(InitialDataScript(page_scripts_[i]), style);
    }
    if (!pages_.empty()) config["page"] = page_settings;
    // Collected after the page loop, because each page hands the components it uses to components_
    // there; a component shared by pages appears once, under its path.
    Json::Value components(Json::objectValue);
    for (const auto& [path, component] : components_.compiled()) {
      Json::Value& out = components[path];
      out["tree"] = component.tree;
      if (!component.templates.empty()) out["templates"] = component.templates;
      if (!component.style.empty()) out["style"] = component.style;
    }
    entries[std::string(kPageFrameScriptEntry)] = PageFrameEntry(
        templates, named_templates.empty() ? Json::Value() : named_templates,
        components_.order().empty() ? Json::Value() : components);
  }

  // What hands the view the data its page starts with, when the page's
  // script tells it plainly, so that the page shows before the service has
  // run the script; as JSON text in a string, which the view parses.  It
  // goes before the style's call, which the live reload finds as the one
  // that ends the script.
  std::string InitialDataScript(const std::string& script) const {
    const std::string* text = script.empty() ? nullptr : Find(sources_, script);
    if (text == nullptr) return {};
    const std::optional<std::string> data = FindPageInitialData(*text);
    if (!data) return {};
    return "__qvView__.setInitialData(" + JsonForInlineScript(Json::Value(*data)) + ");\n";
  }

  void CompileAppStyle(PackageEntries& entries) {
    std::string style;
    if (const std::string* qvss = Find(sources_, "app.qvss")) {
      if (CheckQvss("app.qvss", *qvss, sink_.errors())) style = *qvss;
    }
    entries[std::string(kAppStyleScriptEntry)] = AppStyleEntry(style);
  }

  void CompileServiceScript(PackageEntries& entries) {
    ServiceScripts scripts;
    scripts.app = ScriptOf("app");
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      if (!page_scripts_[i].empty()) scripts.pages.emplace_back(pages_[i], page_scripts_[i]);
    }
    for (const std::string& component : components_.order()) {
      const std::string script = ScriptOf(component);
      // A component without a script is still passed on, under its .js name, rather than left out
      // of the list.
      scripts.components.emplace_back(component, script.empty() ? component + ".js" : script);
    }
    BundledScript bundle;
    if (BundleServiceScripts(sources_, scripts, bundle, sink_.errors(), bundler_)) {
      entries[std::string(kServiceScriptEntry)] = std::move(bundle.script);
      entries[std::string(kServiceScriptMapEntry)] = std::move(bundle.source_map);
    }
  }

  // Tells which sources must not be copied as static files, because they are compiled or belong to
  // the author's tools. A .json file that scripts could import is still copied, unless it
  // configures a page or component or is one of the tool files: data/cities.json goes into the
  // package, a page's own .json does not.
  bool IsConsumed(const std::string& path) const {
    if (path == kAppJson || EndsWith(path, ".qvml") || EndsWith(path, ".qvss") ||
        IsInNodeModules(path) || (IsScriptInput(path) && !EndsWith(path, ".json"))) {
      return true;
    }
    // What the author's tools keep beside the app, not part of it.
    for (const char* tooling : {"package.json", "package-lock.json", "tsconfig.json"}) {
      if (path == tooling) return true;
    }
    for (const std::string& page : pages_) {
      if (path == page + ".json") return true;
    }
    return components_.IsComponentJson(path);
  }

  bool IsTaken(const PackageEntries& entries, const std::string& path) {
    const std::string name = "/" + path;
    // Entries made so far are found in the map; the names spelled out are reserved even when no
    // entry has them at this point. A static file pages/a/a.html, for example, collides with the
    // compiled page "pages/a/a".
    if (entries.count(name) != 0 || name == kAppConfigEntry ||
        name == kPageFrameHtmlEntry || name == kPageFrameEntry ||
        name == kServiceScriptMapEntry) {
      sink_.InFile(path, "this name is taken by the compiled package; rename the file");
      return true;
    }
    return false;
  }

  // Has to run after the pages, styles and scripts are compiled, since IsTaken compares against
  // their entries. Texts are copied into entries, while files on disk are only listed in files,
  // without their contents being loaded here.
  void CopyStaticFiles(PackageEntries& entries, std::vector<tool::PackageSource>* files) {
    for (const auto& [path, bytes] : sources_) {
      if (IsConsumed(path) || IsTaken(entries, path)) continue;
      entries["/" + path] = bytes;
    }
    if (statics_ == nullptr || files == nullptr) return;
    for (const auto& [path, file] : *statics_) {
      if (IsConsumed(path) || IsTaken(entries, path)) continue;
      files->push_back(file);
    }
  }

  const SourceTree& sources_;
  const StaticFiles* statics_;
  IncrementalBundler* bundler_;
  ErrorSink sink_;
  ComponentCompiler components_;
  // Points into sources_ and is set by Compile before any step that reports an error at a value of
  // app.json.
  const std::string* app_text_ = nullptr;
  std::vector<std::string> pages_;
  std::vector<std::string> page_scripts_;  // beside pages_, empty when missing
};

bool CompileDeduplicated(const SourceTree& texts, const StaticFiles* statics,
                         IncrementalBundler* bundler, PackageEntries& entries,
                         std::vector<tool::PackageSource>* files, CompileErrors& errors) {
  // A list of its own, so that sorting and removing repeats leave alone what the caller's list
  // already holds.
  CompileErrors found;
  StartParsingTemplates();
  AppCompiler compiler(texts, statics, bundler, found);
  const bool ok = compiler.Compile(entries, files);
  // A file that several pages import or include is reported once, and the
  // problems come in the order of their files and places.
  std::stable_sort(found.begin(), found.end(), [](const CompileError& a, const CompileError& b) {
    return std::tie(a.file, a.line, a.column) < std::tie(b.file, b.line, b.column);
  });
  std::set<std::string> seen;
  for (const CompileError& error : found) {
    // Two errors are the same when their formatted texts are equal, so different messages at one
    // place both stay. The return value comes from the compile itself and does not depend on this
    // filtering.
    if (seen.insert(FormatCompileError(error)).second) errors.push_back(error);
  }
  return ok;
}

}  // namespace

bool CompileApp(const SourceTree& sources, PackageEntries& entries,
                CompileErrors& errors) {
  entries.clear();
  // Must stay a named local: the compiler keeps a reference to the tree and pointers into it until
  // the compile returns.
  const SourceTree texts = WithoutByteOrderMarks(sources);
  return CompileDeduplicated(texts, nullptr, nullptr, entries, nullptr, errors);
}

// Unlike the overload for a tree in memory, this one also takes files that stay on disk, returned
// in package.files, and an optional bundler, which is handed on to the service script step.
bool CompileApp(const SourceFolder& folder, tool::PackageContents& package,
                CompileErrors& errors, IncrementalBundler* bundler) {
  package = tool::PackageContents{};
  const SourceTree texts = WithoutByteOrderMarks(folder.texts);
  return CompileDeduplicated(texts, &folder.statics, bundler, package.entries, &package.files,
                             errors);
}

}  // namespace qvapkg::compiler
