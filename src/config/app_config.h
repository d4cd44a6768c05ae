// A package's configuration (its AppConfig): built at load time from the
// package's "/app-config.json" and the default configuration, in the shape
// the generated pages and the runtime scripts read.
#ifndef QVAPKG_CONFIG_APP_CONFIG_H_
#define QVAPKG_CONFIG_APP_CONFIG_H_

#include <json/value.h>

#include "content/file_store.h"
#include "rules/config_nesting.h"

namespace qvapkg {

// Fills config, which the caller has just reset to null, from the text of
// "/app-config.json" (the package's files first, then the built-in ones):
// the entry page as "root", the tab-bar icons as data URLs, every page's
// window under "window" > "pages", then the defaults (MergeDefaultConfig).
//
// Never throws a JSON error.  Memory running out, which the JSON value type
// reports as Json::RuntimeError, leaves as std::bad_alloc, so that the load
// fails instead of keeping half a configuration.  Afterwards config is null
// or an object: null when there is no such file, when its text nests deeper
// than kMaxConfigNesting, and whenever what was read is not an object (an
// array root, a scalar, nothing); otherwise the object as far as it was read
// or assembled, since a syntax error ends the parse, and a member of an
// unexpected type the assembly, where they arise.
void AssembleAppConfig(Json::Value& config, const FileStore& files);

// Completes config from defaults: the default "userInfo" always; each flag,
// each "window" member, "projectConfig" > "Network" and "Setting" member by
// member, and "appserviceConfig" whole where config's is missing or null;
// "projectConfig" > "appid" always a copy of the top-level "appid".  Throws
// Json::LogicError when one of these members of config is neither null nor
// an object, leaving what was completed before.
void MergeDefaultConfig(Json::Value& config, const Json::Value& defaults);

}  // namespace qvapkg

#endif  // QVAPKG_CONFIG_APP_CONFIG_H_
