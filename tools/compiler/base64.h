// Base64 text of bytes (tab-bar icons are inlined this way).
#ifndef QVAPKG_TOOLS_COMPILER_BASE64_H_
#define QVAPKG_TOOLS_COMPILER_BASE64_H_

#include <string>

namespace qvapkg::compiler {

std::string EncodeBase64(const std::string& bytes);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_BASE64_H_
