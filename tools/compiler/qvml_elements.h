// The elements a qvml template may use and the events they fire: one table
// for the parser's checks and its messages.
#ifndef QVAPKG_TOOLS_COMPILER_QVML_ELEMENTS_H_
#define QVAPKG_TOOLS_COMPILER_QVML_ELEMENTS_H_

#include <string>
#include <string_view>

namespace qvapkg::compiler {

// The built-in elements that the view runtime renders.
bool IsBuiltInElement(std::string_view name);

// "view, text, ...": the built-in element names, for messages.
std::string BuiltInElementList();

// Events of the built-in elements (bindNAME / catchNAME).
bool IsBuiltInEvent(std::string_view event);

// "bindtap, catchtap, ...", for messages.
std::string BuiltInEventList();

// An event name that a custom component may fire: a letter, then letters,
// digits, "-" or "_".
bool IsComponentEventName(std::string_view event);

}  // namespace qvapkg::compiler

#endif  // QVAPKG_TOOLS_COMPILER_QVML_ELEMENTS_H_
