/*
 * Checks "usingComponents" maps and compiles the components in use, depth first. ReadUsing
 * validates each mapped path and fills the tag map; CompileUsed then starts Compile for each
 * component of a linked file, and Compile calls ReadUsing for that component's own map before
 * linking it and descending. The sets of faulty, visited and accepted components are shared across
 * calls, so each is judged and compiled once. App tags must be set before compiling starts, since
 * Compile copies them.
 */
#include "compiler/component_compiler.h"

#include <json/reader.h>

#include <algorithm>
#include <cctype>

#include "rules/config_nesting.h"
#include "compiler/qvml_elements.h"
#include "compiler/qvss_check.h"
#include "compiler/source_path.h"

namespace qvapkg::compiler {
namespace {

const std::string* Find(const SourceTree& sources, const std::string& path) {
  const auto it = sources.find(path);
  return it == sources.end() ? nullptr : &it->second;
}

// "my-card" passes; "2col" and the empty name do not. The casts matter because the cctype
// functions are undefined for negative values.
bool IsTagName(const std::string& name) {
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

}  // namespace

ComponentCompiler::ComponentCompiler(const SourceTree& sources, CompileErrors& errors)
    : sources_(sources), errors_(errors) {}

void ComponentCompiler::ReadUsing(const std::string& json_file, const std::string& text,
                                  const Json::Value& json,
                                  std::map<std::string, std::string>& tags) {
  // Places an error at the JSON value, not at its key. The offsets refer to the parsed text, so
  // json must have been parsed from exactly this text.
  const auto at = [&](const Json::Value& value, const std::string& message) {
    CompileError error;
    error.file = json_file;
    LineAndColumnAt(text, static_cast<std::size_t>(value.getOffsetStart()), error.line, error.column);
    error.message = message;
    errors_.push_back(error);
  };
  const Json::Value& using_components = json["usingComponents"];
  // A missing key reads as null, so a file without the entry adds no tags.
  if (using_components.isNull()) return;
  if (!using_components.isObject()) {
    at(using_components, "\"usingComponents\" must map tag names to component paths");
    return;
  }
  for (const std::string& tag : using_components.getMemberNames()) {
    const Json::Value& value = using_components[tag];
    if (!IsTagName(tag)) {
      at(value, "\"" + tag + "\" cannot be a tag name: use letters, digits, \"-\" and \"_\"");
      continue;
    }
    if (IsBuiltInElement(tag) || tag == "template" || tag == "import" || tag == "include" ||
        tag == "slot") {
      at(value, "<" + tag + "> is a built-in element; give the component another tag name");
      continue;
    }
    std::string path;
    if (!value.isString() || !ResolveSourcePath(json_file, value.asString(), path)) {
      at(value, "the component of <" + tag + "> must be a path inside the source folder, such as \"/components/" + tag + "/" + tag + "\"");
      continue;
    }
    // Replaces an entry already in tags, which lets a component's own mapping win over the app's.
    // The tag is entered even if the component proves faulty below; Compile skips such paths.
    tags[tag] = path;
    // Already judged: a broken component mapped by several files is reported once, at the first.
    if (faulty_.count(path) != 0 || component_json_.count(path + ".json") != 0) continue;
    std::string problem;
    const std::string* definition = Find(sources_, path + ".json");
    Json::Value component;
    Json::Reader reader(Json::Features::strictMode());
    if (definition == nullptr) {
      problem = "has no file " + path + ".json";
    } else if (FindNestingBeyond(*definition, kMaxConfigNesting) != std::string_view::npos) {
      problem = "is no component: " + path + ".json nests deeper than " +
                std::to_string(kMaxConfigNesting) + " levels";
    } else if (!reader.parse(*definition, component, false) || !component.isObject() ||
               component["component"] != true) {
      // Only the boolean true is accepted; the string "true" has another type and compares
      // unequal.
      problem = "is no component: " + path + ".json must hold \"component\": true";
    } else {
      for (const char* extension : {".qvml", ".js"}) {
        if (Find(sources_, path + extension) == nullptr) {
          problem = "has no file " + path + extension;
          break;
        }
      }
    }
    if (!problem.empty()) {
      at(value, "component <" + tag + "> (" + value.asString() + ") " + problem);
      faulty_.insert(path);
      continue;
    }
    // Compile relies on this point having been reached: it reads the .json without checking that
    // it exists or parses.
    component_json_.insert(path + ".json");
  }
}

void ComponentCompiler::CompileUsed(const LinkedQvml& user) {
  std::vector<std::string> stack;
  for (const auto& [path, place] : user.components) Compile(path, place, stack);
}

void ComponentCompiler::Compile(const std::string& path, const CompileError& place,
                                std::vector<std::string>& stack) {
  // Must come before the visited_ test, since a component on the stack is already visited and its
  // circle would end silently there. With the stack x, a, b and path a, the message shows "a -> b
  // -> a", leaving out x, which is not part of the circle.
  if (std::find(stack.begin(), stack.end(), path) != stack.end()) {
    std::string chain;
    for (auto it = std::find(stack.begin(), stack.end(), path); it != stack.end(); ++it) {
      chain += *it + " -> ";
    }
    CompileError error = place;
    error.message = "components use each other in a circle: " + chain + path;
    errors_.push_back(error);
    return;
  }
  // The insert also marks components whose linking fails, so their errors are not repeated for
  // each user.
  if (faulty_.count(path) != 0 || !visited_.insert(path).second) return;
  const std::string json_file = path + ".json";
  const std::string& json_text = *Find(sources_, json_file);
  Json::Value json;
  Json::Reader reader(Json::Features::strictMode());
  // The result is not tested because ReadUsing has parsed the same text with the same strict
  // features.
  reader.parse(json_text, json, false);
  QvmlOptions options;
  options.in_component = true;
  // The app's tags go in first so that ReadUsing can override them with the component's own.
  options.components = app_tags_;
  ReadUsing(json_file, json_text, json, options.components);
  CompiledComponent component;
  LinkedQvml linked;
  // On failure the tree and templates stay null, yet the component is still recorded; the failure
  // itself is carried by errors_.
  if (LinkQvml(sources_, path + ".qvml", options, linked, errors_)) {
    component.tree = linked.tree;
    component.templates = linked.templates;
  }
  if (const std::string* qvss = Find(sources_, path + ".qvss")) {
    if (CheckQvss(path + ".qvss", *qvss, errors_)) component.style = *qvss;
  }
  compiled_[path] = component;
  // Recorded before descending, so a user precedes the components it brings in: if a uses b, the
  // order is a, b.
  order_.push_back(path);
  // The stack holds just the chain of users above the current component, so two components sharing
  // a third form no circle.
  stack.push_back(path);
  for (const auto& [used, used_place] : linked.components) Compile(used, used_place, stack);
  stack.pop_back();
}

}  // namespace qvapkg::compiler
