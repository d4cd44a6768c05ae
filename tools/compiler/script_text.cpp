/*
 * Writes JSON values as one-line text, escapes that text for inlining in a page, and parses such
 * text back.
 */
#include "compiler/script_text.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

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

std::optional<Json::Value> ValueOfJson(std::string_view json) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Strict mode allows only an array or object at the root; without this line a lone string or
  // number would be refused.
  builder.settings_["strictRoot"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  if (!reader->parse(json.data(), json.data() + json.size(), &value, nullptr)) return std::nullopt;
  return value;
}

}  // namespace qvapkg::compiler
