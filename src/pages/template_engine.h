// The page templates' substitution language: insertions ("{{= _.name}}") and
// conditional sections ("{{if _.name}}body{{/}}"), filled one name at a time
// in a mutable text.  Nothing is escaped; the caller answers for a value's
// fitness for the place where it lands.
#ifndef QVAPKG_PAGES_TEMPLATE_ENGINE_H_
#define QVAPKG_PAGES_TEMPLATE_ENGINE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qvapkg {

// Finds the first key "_.<name>}}" at or after start and fills its tag when
// the tag is well formed.  The tag's "{{" is the last one before the key,
// however far back it lies.  A section is kept (without its markers) when
// value is exactly "true" and removed otherwise; sections end at the first
// "{{/}}" and do not nest.
//
// Returns where a further search for the same name should start, or nullopt
// when no further search is worth making: no key at all, an empty head
// ("{{_.name}}") or a head of spaces only.  A malformed tag, a key without
// any "{{" before it and a section without "{{/}}" stay unchanged, and the
// result is the offset behind their key.
std::optional<std::size_t> FillTemplateTag(std::string& text,
                                           std::string_view name,
                                           std::string_view value,
                                           std::size_t start);

// Fills only the first tag of the name.
void FillFirstTag(std::string& text, std::string_view name,
                  std::string_view value);

// Fills tag after tag of the name until FillTemplateTag reports that no
// further search is worth making.  A value is never searched by the call
// that inserted it, so a value holding its own tag is inserted once.  The
// result is that of calling FillTemplateTag again and again from offset 0
// with each returned offset, in time linear in the text and the inserted
// values, however hostile the text.
void FillEveryTag(std::string& text, std::string_view name,
                  std::string_view value);

}  // namespace qvapkg

#endif  // QVAPKG_PAGES_TEMPLATE_ENGINE_H_
