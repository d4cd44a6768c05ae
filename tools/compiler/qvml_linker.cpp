#include "compiler/qvml_linker.h"

#include <vector>

#include "compiler/parsed_qvml_cache.h"
#include "compiler/source_path.h"

namespace qvapkg::compiler {
namespace {

// Files included several times over multiply: a few lines could otherwise
// grow into millions of elements.
constexpr std::size_t kMaxLinkedNodes = 100000;

// A template with a name defines a body; one without it is a use and stays in the content.
bool IsDefinition(const Json::Value& node) {
  return node["tag"] == "template" && node.isMember("name");
}

class QvmlLinker {
 public:
  QvmlLinker(const SourceTree& sources, const QvmlOptions& options,
             CompileErrors& errors)
      : sources_(sources), options_(options), errors_(errors) {}

  bool Link(const std::string& file, LinkedQvml& out) {
    const std::size_t errors_before = errors_.size();
    Json::Value tree;
    if (!Parse(file, tree)) return false;
    out.templates = Json::Value(Json::objectValue);
    Json::Value content(Json::arrayValue);
    std::vector<std::pair<std::string, const Json::Value*>> bodies;
    for (const Json::Value& node : tree) {
      if (IsDefinition(node)) {
        const std::string name = node["name"].asString();
        if (out.templates.isMember(name)) {
          Fail(file, node, "template \"" + name + "\" is defined twice");
          continue;
        }
        out.templates[name] = node.get("children", Json::Value(Json::arrayValue));
        own_files_[name] = file;
      } else if (node["tag"] != "import") {
        content.append(node);
      }
    }
    // Imported definitions come after the file's own, which win.
    std::vector<Json::Value> imported_trees;
    for (const Json::Value& node : tree) {
      if (node["tag"] != "import") continue;
      std::string path;
      if (!Resolve(file, node, path)) continue;
      Json::Value imported;
      if (!Parse(path, imported)) continue;
      for (const Json::Value& definition : imported) {
        if (!IsDefinition(definition)) continue;
        const std::string name = definition["name"].asString();
        if (out.templates.isMember(name)) continue;
        out.templates[name] = definition.get("children", Json::Value(Json::arrayValue));
        own_files_[name] = path;
      }
    }
    templates_ = &out.templates;
    out.tree = Expand(std::move(content), file, {file}, 0);
    NameFile(out.tree, file);
    for (const std::string& name : out.templates.getMemberNames()) {
      Json::Value body;
      body.swap(out.templates[name]);
      out.templates[name] = Expand(std::move(body), own_files_[name], {own_files_[name]}, 0);
      NameFile(out.templates[name], own_files_[name]);
    }
    out.components = components_;
    return errors_.size() == errors_before;
  }

 private:
  // Each file is parsed once, however often it is included.
  bool Parse(const std::string& file, Json::Value& tree) {
    const auto cached = parsed_.find(file);
    if (cached == parsed_.end()) {
      const auto it = sources_.find(file);
      if (it == sources_.end()) return false;
      Json::Value parsed;
      const bool ok = CompileQvmlOnce(file, it->second, parsed, errors_, options_);
      parsed_[file] = ok ? parsed : Json::Value();
      tree = parsed_[file];
      return ok;
    }
    tree = cached->second;
    return !tree.isNull();
  }

  void Fail(const std::string& file, const Json::Value& node, const std::string& message) {
    errors_.push_back(CompileError{file, node["line"].asInt(), node["column"].asInt(), message});
  }

  // Marks the nodes, the top-level ones of a tree or those spliced in from
  // another file, with the file they were written in; nodes below them are
  // of the same file unless marked.  The view names a failing binding's
  // place from these marks, the elements' lines and columns and those of
  // the bindings themselves.  A node already marked came from a file its
  // own file includes.
  static void NameFile(Json::Value& nodes, const std::string& file) {
    for (Json::Value& node : nodes) {
      if (!node.isMember("file")) node["file"] = file;
    }
  }

  bool Resolve(const std::string& file, const Json::Value& node, std::string& path) {
    const std::string tag = node["tag"].asString();
    const std::string src = node["src"].asString();
    if (!ResolveQvmlPath(file, src, path)) {
      Fail(file, node, "<" + tag + " src=\"" + src + "\"> points outside the source folder");
      return false;
    }
    // Checked here with a place, because Parse returns false for an absent file without reporting
    // it.
    if (sources_.count(path) == 0) {
      Fail(file, node, "<" + tag + " src=\"" + src + "\">: there is no file " + path);
      return false;
    }
    return true;
  }

  std::string KnownTemplates() const {
    std::string names;
    for (const std::string& name : templates_->getMemberNames()) {
      names += (names.empty() ? "" : ", ") + name;
    }
    return names.empty() ? "none defined or imported" : "known: " + names;
  }

  // The nodes with includes spliced in, checked against the templates in
  // scope; stack holds the files being included, to catch a cycle.
  // Takes nodes by value and moves them on, so that every node is copied
  // no more often than its file is included.
  // depth counts the elements around nodes in the linked tree, which an
  // include deepens as much as the elements around it.
  Json::Value Expand(Json::Value nodes, const std::string& file,
                     const std::vector<std::string>& stack, int depth) {
    Json::Value out(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < nodes.size(); ++i) {
      if (too_large_) break;
      Json::Value node;
      node.swap(nodes[i]);
      const Json::Value& source = node;
      const std::string tag = source["tag"].asString();
      if (IsDefinition(source) || tag == "import") {
        Fail(file, source, "<" + tag + (tag == "template" ? " name" : "") +
                               "> must stand at the top level of the file");
        continue;
      }
      if (++linked_nodes_ > kMaxLinkedNodes) {
        too_large_ = true;
        Fail(file, source, "with its includes the template grows past " +
                               std::to_string(kMaxLinkedNodes) +
                               " elements; include the repeated files fewer times");
        break;
      }
      if (tag == "include") {
        std::string path;
        if (!Resolve(file, source, path)) continue;
        bool cycle = false;
        std::string chain;
        for (const std::string& open : stack) {
          chain += open + " -> ";
          cycle = cycle || open == path;
        }
        if (cycle) {
          Fail(file, source, "files include each other: " + chain + path);
          continue;
        }
        Json::Value included;
        if (!Parse(path, included)) continue;
        Json::Value content(Json::arrayValue);
        for (const Json::Value& item : included) {
          if (!IsDefinition(item) && item["tag"] != "import") content.append(item);
        }
        std::vector<std::string> deeper = stack;
        deeper.push_back(path);
        Json::Value expanded = Expand(std::move(content), path, deeper, depth);
        NameFile(expanded, path);
        for (Json::ArrayIndex n = 0; n < expanded.size(); ++n) out.append(std::move(expanded[n]));
        continue;
      }
      if (tag == "template" && node["is"].isString()) {
        const std::string name = node["is"].asString();
        if (!templates_->isMember(name)) {
          Fail(file, node, "unknown template \"" + name + "\" (" + KnownTemplates() + ")");
        }
      }
      if (node.isMember("component") && components_.count(node["component"].asString()) == 0) {
        components_[node["component"].asString()] =
            CompileError{file, node["line"].asInt(), node["column"].asInt(), ""};
      }
      if (depth == kMaxQvmlNesting) {
        Fail(file, node, "<" + tag + "> nests deeper than " + std::to_string(kMaxQvmlNesting) +
                             " elements where it is included; flatten the files that include it");
        continue;
      }
      if (node.isMember("children")) {
        Json::Value children;
        children.swap(node["children"]);
        node["children"] = Expand(std::move(children), file, stack, depth + 1);
      }
      out.append(std::move(node));
    }
    return out;
  }

  const SourceTree& sources_;
  const QvmlOptions& options_;
  CompileErrors& errors_;
  // Set by Link before the first Expand, which reads it without a null check.
  const Json::Value* templates_ = nullptr;
  std::map<std::string, std::string> own_files_;
  std::map<std::string, CompileError> components_;
  std::map<std::string, Json::Value> parsed_;
  std::size_t linked_nodes_ = 0;
  bool too_large_ = false;
};

}  // namespace

bool ResolveQvmlPath(const std::string& file, const std::string& src, std::string& path) {
  std::string name = src;
  const std::size_t slash = name.rfind('/');
  // Looks for a dot from the last slash on, so dots in folder names do not count: "../parts/card"
  // becomes "../parts/card.qvml", while "card.v2" is left as it is.
  if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) name += ".qvml";
  return ResolveSourcePath(file, name, path);
}

bool LinkQvml(const SourceTree& sources, const std::string& file,
              const QvmlOptions& options, LinkedQvml& out,
              CompileErrors& errors) {
  QvmlLinker linker(sources, options, errors);
  return linker.Link(file, out);
}

}  // namespace qvapkg::compiler
