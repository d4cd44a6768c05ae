/*
 * Writes the manifest of an export as JSON and reads the list of paths back from such a text. The
 * reader uses only "format", "files" and the "path" of each entry; sizes and hashes are written
 * but not compared here. Both sides use kExportFormat, so a manifest with another format text is
 * refused.
 */
#include "export/export_manifest.h"

#include <json/json.h>

#include <memory>
#include <sstream>

#include "rules/config_nesting.h"
#include "compiler/compile_error.h"

namespace qvapkg::tool {

std::string FormatExportManifest(const ExportManifest& manifest) {
  Json::Value root(Json::objectValue);
  root["format"] = std::string(kExportFormat);
  Json::Value& package = root["package"];
  package["name"] = manifest.package_name;
  package["size"] = Json::UInt64(manifest.package_size);
  package["sha256"] = manifest.package_sha256;
  root["site"] = manifest.site;
  Json::Value& files = root["files"];
  // Made an array even when no file follows: left null, "files" would fail the reader's isArray
  // test.
  files = Json::Value(Json::arrayValue);
  for (const ExportManifestFile& file : manifest.files) {
    Json::Value entry(Json::objectValue);
    entry["path"] = file.path;
    if (!file.request.empty()) entry["request"] = file.request;
    if (!file.type.empty()) entry["type"] = file.type;
    if (!file.encoding.empty()) entry["encoding"] = file.encoding;
    entry["size"] = Json::UInt64(file.size);
    entry["sha256"] = file.sha256;
    files.append(std::move(entry));
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = " ";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, root) + "\n";
}

bool ReadExportManifestPaths(std::string_view text, std::vector<std::string>& paths,
                             std::string& error) {
  // The reader recurses once per level: a text is measured before it is
  // read.
  const std::size_t too_deep = FindNestingBeyond(text, kMaxConfigNesting);
  if (too_deep != std::string_view::npos) {
    int line = 0;
    int column = 0;
    compiler::LineAndColumnAt(std::string(text), too_deep, line, column);
    error = "it nests deeper than " + std::to_string(kMaxConfigNesting) + " levels, at line " +
            std::to_string(line) + ", column " + std::to_string(column);
    return false;
  }
  Json::CharReaderBuilder builder;
  // Strict mode refuses comments, repeated keys and text after the document, so that only plain
  // JSON gets through.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string problems;
  // The root must be an object before members are looked up by name; an array such as [] parses
  // but is refused here.
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &problems) ||
      !root.isObject()) {
    error = "not JSON";
    return false;
  }
  const Json::Value& format = root["format"];
  if (!format.isString() || format.asString() != kExportFormat) {
    error = "its \"format\" is not \"" + std::string(kExportFormat) + "\"";
    return false;
  }
  const Json::Value& files = root["files"];
  if (!files.isArray()) {
    error = "it has no \"files\" list";
    return false;
  }
  // Earlier contents are dropped only once the outer shape is right. When a later entry is bad,
  // paths keeps those read before it, so a caller should use it only on true.
  paths.clear();
  for (const Json::Value& file : files) {
    if (!file.isObject() || !file["path"].isString()) {
      error = "an entry of \"files\" has no \"path\"";
      return false;
    }
    paths.push_back(file["path"].asString());
  }
  return true;
}

}  // namespace qvapkg::tool
