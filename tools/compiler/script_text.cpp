/*
 * Turns JSON values into text through one writer setup, then rewrites that text for use inside a
 * page's script. The second step works on finished JSON, so it needs no knowledge of the value's
 * structure.
 */
#include "compiler/script_text.h"

#include <json/writer.h>

namespace qvapkg::compiler {

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["commentStyle"] = "None";
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

std::string JsonForInlineScript(const Json::Value& value) {
  const std::string json = CompactJson(value);
  std::string out;
  out.reserve(json.size() + json.size() / 16);
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '<') {
      out += "\\u003c";
    } else if (json[i] == '_' && i + 1 < json.size() && json[i + 1] == '.') {
      out += "_\\u002e";
      ++i;
    } else {
      out += json[i];
    }
  }
  return out;
}

}  // namespace qvapkg::compiler
