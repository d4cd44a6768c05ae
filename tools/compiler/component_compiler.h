// Custom components: a folder with NAME.json ("component": true),
// NAME.qvml, NAME.js and optionally NAME.qvss, used by the tags that a
// page's .json, a component's .json or app.json map to it under
// "usingComponents".  Each component used is compiled once, with the
// components it uses in turn; a component that ends up using itself is an
// error at the tag that closes the circle.
#ifndef QVAPKG_TOOLS_COMPILER_COMPONENT_COMPILER_H_
#define QVAPKG_TOOLS_COMPILER_COMPONENT_COMPILER_H_

#include <json/value.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "compiler/compile_error.h"
#include "compiler/qvml_linker.h"
#include "compiler/source_tree.h"

namespace qvapkg::compiler {

struct CompiledComponent {
  Json::Value tree;
  Json::Value templates;
  std::string style;  // qvss text
};

class ComponentCompiler {
 public:
  ComponentCompiler(const SourceTree& sources, CompileErrors& errors);

  // Adds to tags the entries of json's "usingComponents" (json_file holds
  // text, parsed as json), checking that each names a component.
  void ReadUsing(const std::string& json_file, const std::string& text,
                 const Json::Value& json, std::map<std::string, std::string>& tags);

  // Sets the tags of app.json, which every page and component may use.
  void SetAppTags(std::map<std::string, std::string> tags) { app_tags_ = std::move(tags); }
  const std::map<std::string, std::string>& app_tags() const { return app_tags_; }

  // Compiles the components a linked file uses, and theirs.
  void CompileUsed(const LinkedQvml& user);

  // Components in the order they were first used.
  const std::vector<std::string>& order() const { return order_; }
  const std::map<std::string, CompiledComponent>& compiled() const { return compiled_; }
  // The .json files of components, which the package does not carry.
  bool IsComponentJson(const std::string& path) const { return component_json_.count(path) != 0; }

 private:
  void Compile(const std::string& path, const CompileError& place, std::vector<std::string>& stack);

  const SourceTree& sources_;
  CompileErrors& errors_;
  std::map<std::string, std::string> app_tags_;
  std::set<std::string> faulty_;   // declared, but not a usable component
  std::set<std::string> visited_;  // compiled or tried
  std::set<std::string> component_json_;
  std::vector<std::string> order_;
  std::map<std::string, CompiledComponent> compiled_;
};

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_COMPONENT_COMPILER_H_
