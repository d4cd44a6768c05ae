#include "config/strict_json_reader.h"

#include <json/reader.h>

namespace qvapkg {

bool ParseStrictJson(const std::string& text, Json::Value& root) {
  // Some jsoncpp releases mark this reader deprecated; its strict mode is
  // what reads app configurations, so the warning is silenced here only.
#if defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4996)
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
  Json::Reader reader(Json::Features::strictMode());
  const bool parsed = reader.parse(text, root);
#if defined(_MSC_VER)
#pragma warning(pop)
#else
#pragma GCC diagnostic pop
#endif
  return parsed;
}

}  // namespace qvapkg
