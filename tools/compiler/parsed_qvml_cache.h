// The parsed templates of the last build, by their file's name and text:
// a build after a save parses again only the templates whose text changed.
// What a template parses to depends on nothing but its name, its text and
// the options, which the key holds whole.  The cache keeps what the last
// two builds parsed and nothing older, so it holds at most twice the
// templates of one build.
#ifndef QVAPKG_TOOLS_COMPILER_PARSED_QVML_CACHE_H_
#define QVAPKG_TOOLS_COMPILER_PARSED_QVML_CACHE_H_

#include <json/value.h>

#include <string>

#include "compiler/compile_error.h"
#include "compiler/qvml_parser.h"

namespace qvapkg::compiler {

// A build begins: what the build before it did not use is dropped.
void StartParsingTemplates();

// CompileQvml, or what it gave for the same file, text and options in this
// build or the one before.
bool CompileQvmlOnce(const std::string& file, const std::string& text, Json::Value& tree,
                     CompileErrors& errors, const QvmlOptions& options);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_PARSED_QVML_CACHE_H_
