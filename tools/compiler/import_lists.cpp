/*
 * Maps each file of sources that the metafile lists to those of its imports that sources also
 * contains, and splices that map into the script as a guarded call, unless the metafile fails the
 * nesting or shape checks.
 */
#include "compiler/import_lists.h"

#include <json/reader.h>
#include <json/value.h>

#include "compiler/script_text.h"
#include "rules/config_nesting.h"

namespace qvapkg::compiler {

void AddImportLists(std::string& script, const std::string& metafile, const SourceTree& sources) {
  Json::Value meta;
  Json::Reader reader;
  if (FindNestingBeyond(metafile, kMaxConfigNesting) != std::string::npos ||
      !reader.parse(metafile, meta, false) || !meta.isObject() || !meta["inputs"].isObject()) {
    return;
  }
  Json::Value lists(Json::objectValue);
  const Json::Value& inputs = meta["inputs"];
  for (const std::string& file : inputs.getMemberNames()) {
    if (!sources.contains(file)) continue;
    // Set before the imports are looked at, so a file with none still appears, with an empty list.
    Json::Value& list = lists[file] = Json::Value(Json::arrayValue);
    const Json::Value& input = inputs[file];
    if (!input.isObject() || !input["imports"].isArray()) continue;
    const Json::Value& imports = input["imports"];
    for (const Json::Value& record : imports) {
      if (record.isObject() && record["path"].isString() && sources.contains(record["path"].asString())) {
        list.append(record["path"]);
      }
    }
  }
  // Only the service runtime defines the call; a script run without it
  // (a test of the bundle alone) goes on.
  const std::string call = "typeof __qvImports__ === \"function\" && __qvImports__(" +
                           JsonForInlineScript(lists) + ");\n";
  // The call goes in front of the last such comment, so that no earlier code moves away from its
  // position in the map.
  const std::size_t comment = script.rfind("//# sourceMappingURL=");
  const std::size_t at = comment == std::string::npos ? script.size() : comment;
  script.insert(at, call);
}

}  // namespace qvapkg::compiler
