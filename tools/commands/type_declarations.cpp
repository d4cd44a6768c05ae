#include "commands/type_declarations.h"

#include <json/value.h>

#include <cctype>
#include <string_view>

#include "compiler/script_text.h"
#include "platform/dynamic_library.h"
#include "platform/path_bytes.h"

namespace qvapkg::tool {
namespace {

namespace fs = std::filesystem;

// The TypeScript release the new app's package.json asks for.
constexpr std::string_view kTypeScriptRange = "^5.9.3";

// What npm accepts as a package name: lower case letters, digits, "-", "_"
// and "." (not first), at most 214 bytes.
std::string NpmName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      out += static_cast<char>(std::tolower(u));
    } else if ((c == '-' || c == '_' || c == '.') && !out.empty()) {
      out += c;
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && (out.back() == '-' || out.back() == '.')) out.pop_back();
  if (out.size() > 200) out.resize(200);
  return out.empty() ? "mini-app" : out;
}

}  // namespace

fs::path FindTypeDeclarations() {
  return ShippedFile(QVAPKG_INSTALLED_TYPES_FILE, QVAPKG_SOURCE_TYPES_FILE);
}

std::string AppTsconfig(const fs::path& declarations) {
  // Strict, except where plain JavaScript would need annotations to pass
  // ("data: { list: [] }" is a list of anything, not of nothing).  "types":
  // [] keeps out node_modules/@types, whose globals (a Node.js process, a
  // test runner) the app's frames do not have.
  return R"({
  "compilerOptions": {
    "target": "es2020",
    "module": "esnext",
    "moduleResolution": "bundler",
    "lib": ["es2020", "dom"],
    "allowJs": true,
    "checkJs": true,
    "strict": true,
    "noImplicitAny": false,
    "strictNullChecks": false,
    "noEmit": true,
    "skipLibCheck": true,
    "types": []
  },
  "include": ["**/*.js", "**/*.ts", )" +
         compiler::CompactJson(Json::Value(PathBytes(declarations))) + R"(],
  "exclude": ["node_modules"]
}
)";
}

std::string AppPackageJson(const std::string& name) {
  return R"({
  "name": )" + compiler::CompactJson(Json::Value(NpmName(name))) + R"(,
  "private": true,
  "scripts": {
    "typecheck": "tsc --noEmit"
  },
  "devDependencies": {
    "typescript": ")" + std::string(kTypeScriptRange) + R"("
  }
}
)";
}

}  // namespace qvapkg::tool
