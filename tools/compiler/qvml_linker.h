// Brings a page's or a component's qvml file together with the files it
// names: <include src> splices a file's content (less its templates) in
// place, <import src> makes another file's <template name> definitions
// usable (not those that file imports itself), and every <template is>
// with a fixed name must name one of them.
#ifndef QVAPKG_TOOLS_COMPILER_QVML_LINKER_H_
#define QVAPKG_TOOLS_COMPILER_QVML_LINKER_H_

#include <json/value.h>

#include <map>
#include <string>

#include "compiler/compile_error.h"
#include "compiler/qvml_parser.h"
#include "compiler/source_tree.h"

namespace qvapkg::compiler {

struct LinkedQvml {
  Json::Value tree;       // the nodes, includes spliced in
  Json::Value templates;  // name -> nodes: the file's own and imported ones
  // Every custom component the file uses (includes and templates too),
  // with the place of its first use.
  std::map<std::string, CompileError> components;
};

// Links file (a path of sources).  On success fills out and returns true;
// otherwise appends located errors and returns false.
bool LinkQvml(const SourceTree& sources, const std::string& file,
              const QvmlOptions& options, LinkedQvml& out,
              CompileErrors& errors);

// The source path that src names from file: "/a/b.qvml" from the source
// root, anything else from file's folder, ".qvml" added when src has no
// extension.  False when src leaves the source folder.
bool ResolveQvmlPath(const std::string& file, const std::string& src,
                     std::string& path);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_QVML_LINKER_H_
