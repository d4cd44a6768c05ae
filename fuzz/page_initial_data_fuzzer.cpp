// FindPageInitialData on arbitrary script text.  Whatever the text, it
// finds nothing or JSON text of an object that a strict reader takes whole;
// it may neither overflow the stack nor take more than linear time
// (libFuzzer's -timeout and -rss_limit_mb catch those).
#include <json/reader.h>
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/page_initial_data.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> json = qvapkg::compiler::FindPageInitialData(script);
  if (!json) return 0;
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Repeated keys are the script's own and stay in the text.
  builder["rejectDupKeys"] = false;
  builder["stackLimit"] = 1000;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  Check(reader->parse(json->data(), json->data() + json->size(), &value, &errors));
  Check(value.isObject());
  return 0;
}
