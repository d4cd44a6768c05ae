// The page templates' substitution language: insertions ("{{= _.name}}") and
// conditional sections ("{{if _.name}}body{{/}}"), filled one name at a time
// in a mutable text.  Nothing is escaped; the caller answers for a value's
// fitness for the place where it lands.
#ifndef QVAPKG_PAGES_TEMPLATE_ENGINE_H_
#define QVAPKG_PAGES_TEMPLATE_ENGINE_H_

#include <cstddef>
#include <optional>
#include <span>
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

// One step of a sequence of fills.
struct TagFill {
  std::string_view name;
  std::string_view value;
  bool every_tag = false;  // FillEveryTag rather than FillFirstTag
};

// Runs the fills in order, each on the text the one before left.
void FillTags(std::string& text, std::span<const TagFill> fills);

// Whether the value of fills[bulky], a first-tag fill whose value may be
// megabytes, can be left out of the fills and put in at the end: the value
// can neither hold nor, with any bytes around it, complete a "{{", a
// "{{/}}" or a key of a later fill; it is at least as long as each of those
// marks; and it makes any head it lands in malformed.  False too for an
// every-tag fill and for one followed by more than four fills.  Reads the
// value once; depends only on it and the names of the later fills.
bool BulkyValueStandsAlone(std::span<const TagFill> fills, std::size_t bulky);

// The result of FillTags, with the value of fills[bulky] copied once
// instead of being carried through every later fill: the fills run with a
// one-byte stand-in for the value, and the value takes the stand-in's place
// at the end.  Requires BulkyValueStandsAlone(fills, bulky), which makes the
// result exact.  Returns nullopt, having done nothing, when every byte that
// could stand in already occurs in the text or another value; the caller
// then runs FillTags.  Does not read the bulky value but to copy it.
std::optional<std::string> FillTagsAroundBulkyValue(
    std::string_view text, std::span<const TagFill> fills, std::size_t bulky);

}  // namespace qvapkg

#endif  // QVAPKG_PAGES_TEMPLATE_ENGINE_H_
