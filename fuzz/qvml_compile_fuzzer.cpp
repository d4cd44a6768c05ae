// CompileQvml and CheckExpression on arbitrary text.  Whatever the text, a
// compile either gives a node list and no error, or fails with errors placed
// inside the text; an expression check places its fault inside the
// expression.  Neither may overflow the stack or take more than linear time
// (libFuzzer's -timeout and -rss_limit_mb catch those).
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "compiler/qvml_expression.h"
#include "compiler/qvml_parser.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckCompile(const std::string& text,
                  const qvapkg::compiler::QvmlOptions& options) {
  Json::Value tree;
  qvapkg::compiler::CompileErrors errors;
  const bool compiled =
      qvapkg::compiler::CompileQvml("fuzz.qvml", text, tree, errors, options);
  if (compiled) {
    Check(errors.empty());
    Check(tree.isArray());
    return;
  }
  Check(!errors.empty());
  int lines = 1;
  for (const char c : text) lines += c == '\n';
  for (const qvapkg::compiler::CompileError& error : errors) {
    Check(error.file == "fuzz.qvml");
    Check(error.line >= 1 && error.line <= lines);
    Check(error.column >= 1 &&
          static_cast<std::size_t>(error.column) <= text.size() + 1);
    Check(!error.message.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  CheckCompile(text, {});
  qvapkg::compiler::QvmlOptions component;
  component.components["card"] = "components/card/card";
  component.in_component = true;
  CheckCompile(text, component);

  std::size_t offset = 0;
  std::string message;
  if (!qvapkg::compiler::CheckExpression(text, offset, message)) {
    Check(offset <= text.size());
    Check(!message.empty());
  }
  return 0;
}
