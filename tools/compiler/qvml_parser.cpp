/*
 * Turns a template's text into a JSON tree in one forward pass. ParseNodes reads a run of siblings
 * and hands tags to ParseElement, which reads the attributes and calls ParseNodes again for the
 * content; both advance the shared byte position pos_. Elements become objects with a tag and a
 * place, texts become objects with a text member, and a node joins its siblings only when it is
 * complete. Fail returns false and ends the parse, while Note records a problem and lets it go on,
 * so success also requires that no error was added.
 */
#include "compiler/qvml_parser.h"

#include "compiler/qvml_elements.h"
#include "compiler/qvml_expression.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace qvapkg::compiler {
namespace {

// ApplyDirective refuses names outside this list. What is in the list but has no branch of its own
// there ends up stored as "key", so a new directive needs a branch as well as an entry.
constexpr std::array<std::string_view, 7> kDirectives = {
    "qv:if",       "qv:elif",      "qv:else", "qv:for",
    "qv:for-item", "qv:for-index", "qv:key"};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& list,
              std::string_view value) {
  for (std::string_view item : list) {
    if (item == value) return true;
  }
  return false;
}

// A fixed set that does not depend on the locale. Unlike std::isspace it leaves out the vertical
// tab.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsIdentifier(const std::string& text) {
  if (text.empty()) return false;
  const auto first = static_cast<unsigned char>(text[0]);
  if (!(std::isalpha(first) || text[0] == '_' || text[0] == '$')) return false;
  for (char c : text) {
    // The cast matters for bytes above 127: passing a negative char to the cctype functions is
    // undefined.
    const auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '_' || c == '$')) return false;
  }
  return true;
}

// "\r\n" counts through its "\n"; a "\r" alone is not taken as a line break.
bool HasLineBreak(std::string_view text) {
  return text.find('\n') != std::string_view::npos;
}

// onclick, ONLOAD, onTap...: the browser would run the value as script.
bool IsEventHandlerAttribute(std::string_view name) {
  // Tests the first two letters and not a list of events, so a harmless-looking name such as
  // "once" is refused too.
  return name.size() >= 2 && (name[0] == 'o' || name[0] == 'O') &&
         (name[1] == 'n' || name[1] == 'N');
}

// A text of white space alone gives an empty string. Callers find the result in the original again
// to recover its offset, which works because only white space can stand before it.
std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Runs of white space that hold a line break shrink to one space, so that
// indentation in the source does not show on the page.
std::string CollapseLineBreaks(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsSpace(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t j = i;
    bool has_break = false;
    while (j < text.size() && IsSpace(text[j])) {
      if (text[j] == '\n') has_break = true;
      ++j;
    }
    // "a \n  b" becomes "a b", while the three spaces of "a   b" are kept as written.
    out += has_break ? std::string(" ") : text.substr(i, j - i);
    i = j;
  }
  return out;
}

// The character references of HTML that a template needs to write markup
// characters as text.
std::string DecodeEntities(const std::string& text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool decoded = false;
    if (text[i] == '&') {
      for (const auto& [name, character] : kEntities) {
        if (text.compare(i, name.size(), name) == 0) {
          out += character;
          // Moving past the whole reference means its result is not decoded again: "&amp;lt;"
          // gives the text "&lt;".
          i += name.size();
          decoded = true;
          break;
        }
      }
      if (!decoded && text.compare(i, 6, "&nbsp;") == 0) {
        // The no-break space as UTF-8. It takes two bytes, so it does not fit the table of single
        // characters.
        out += "\xC2\xA0";
        i += 6;
        decoded = true;
      }
    }
    // A reference that is not known, such as "&copy;", is copied through byte by byte.
    if (!decoded) out += text[i++];
  }
  return out;
}

// One instance parses one text, since pos_ moves forward and is not reset. The file name, text,
// errors and options are held by reference and must outlive it.
class QvmlParser {
 public:
  QvmlParser(const std::string& file, const std::string& text,
             CompileErrors& errors, const QvmlOptions& options)
      : file_(file), text_(text), lines_(text), errors_(errors), options_(options) {}

  // Problems that leave the document's structure whole (a faulty binding,
  // an unknown directive) are recorded and the parse goes on, so that one
  // build reports them all; the first that breaks the structure ends it.
  bool Parse(Json::Value& tree) {
    tree = Json::Value(Json::arrayValue);
    // errors_ may already hold problems from other files, so success is judged by whether the
    // count grew. After a failure tree can hold a part of the nodes, and the result tells whether
    // it may be used.
    const std::size_t before = errors_.size();
    return ParseNodes(tree, nullptr) && errors_.size() == before;
  }

 private:
  // The element whose content is being read, with the offset of its "<" for messages. A null
  // pointer in its place stands for the top level of the file.
  struct OpenElement {
    std::string name;
    std::size_t offset;
  };

  // Returns false in every case, so that a caller can report and leave in one statement.
  bool Fail(std::size_t offset, const std::string& message) {
    CompileError error;
    error.file = file_;
    lines_.Locate(offset, error.line, error.column);
    error.message = message;
    errors_.push_back(error);
    return false;
  }

  // Records a problem after which parsing can go on; returns true.
  bool Note(std::size_t offset, const std::string& message) {
    Fail(offset, message);
    return true;
  }

  // Gives a second place inside a message, since an error carries one line and column of its own.
  std::string Where(std::size_t offset) const {
    int line = 0;
    int column = 0;
    lines_.Locate(offset, line, column);
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }

  bool StartsWith(std::string_view prefix) const {
    // compare shortens the range near the end of the text, so a prefix that does not fit simply
    // differs. pos_ may equal the size here but must not exceed it, or compare throws.
    return text_.compare(pos_, prefix.size(), prefix) == 0;
  }

  void SkipSpaces() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }

  std::string ReadName(bool attribute) {
    const std::size_t start = pos_;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      const bool ok = std::isalnum(c) || c == '-' || c == '_' ||
                      (attribute && (c == ':' || c == '.' || c == '@'));
      // An element name has to begin with a letter, while an attribute name may begin with any
      // byte accepted in it. An empty result means that pos_ has not moved, which callers must
      // treat as an error or they would loop.
      if (!ok || (pos_ == start && !std::isalpha(c) && !attribute)) break;
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  // Splits text (found at offset in the file) into static parts and {{ }}
  // bindings.  A text without bindings becomes a plain string.
  bool SplitBindings(const std::string& raw, std::size_t offset,
                     bool collapse, Json::Value& parts) {
    // "Hi {{n}}!" becomes a list of three: "Hi ", an object with expr "n" and its place, and "!".
    Json::Value list(Json::arrayValue);
    bool has_binding = false;
    std::size_t i = 0;
    while (i < raw.size()) {
      const std::size_t open = raw.find("{{", i);
      const std::string literal =
          raw.substr(i, open == std::string::npos ? std::string::npos : open - i);
      if (!literal.empty()) {
        // References are decoded in the literal parts alone. Inside a binding "<" is written as it
        // is, and "&lt;" would be a malformed expression.
        list.append(DecodeEntities(collapse ? CollapseLineBreaks(literal) : literal));
      }
      if (open == std::string::npos) break;
      // The first "}}" ends the binding, also when it stands inside a string of the expression.
      // SkipPastBindings uses the same rule, and the two must agree on where a binding ends.
      const std::size_t close = raw.find("}}", open + 2);
      if (close == std::string::npos) {
        return Fail(offset + open, "\"{{\" is not closed by \"}}\"");
      }
      const std::string inside = raw.substr(open + 2, close - open - 2);
      const std::string expression = Trim(inside);
      if (expression.empty()) {
        Note(offset + open, "empty {{ }} binding");
        i = close + 2;
        continue;
      }
      // Adds the two braces and the white space that Trim took away, so that the place is that of
      // the expression's first byte.
      const std::size_t expression_at = offset + open + 2 + inside.find(expression);
      // The result is not needed: a fault is already recorded, and the rest of the text is still
      // checked for more.
      CheckBinding(expression, expression_at);
      // The view names this place when the binding fails at run time.
      Json::Value part(Json::objectValue);
      part["expr"] = expression;
      int line = 0;
      int column = 0;
      lines_.Locate(expression_at, line, column);
      part["line"] = line;
      part["column"] = column;
      list.append(part);
      has_binding = true;
      i = close + 2;
    }
    if (!has_binding) {
      // Without bindings the loop yields at most one literal. An empty binding can split the text
      // into several, but it has been noted as an error, so that tree is not accepted.
      parts = list.empty() ? Json::Value("") : list[0];
    } else {
      parts = std::move(list);
    }
    return true;
  }

  // Reports a malformed expression at the place of its fault.
  bool CheckBinding(const std::string& expression, std::size_t at) {
    // fault is an offset within the expression; adding it to at gives the place in the file. The
    // result is true even for a faulty expression, because Note lets the parse continue.
    std::size_t fault = 0;
    std::string message;
    if (CheckExpression(expression, fault, message)) return true;
    // The place says where the fault is; a long expression is quoted by its
    // start, so that the problem stays one readable line.
    constexpr std::size_t kQuoted = 60;
    const std::string quoted = expression.size() <= kQuoted
                                   ? expression
                                   : expression.substr(0, kQuoted) + "...";
    return Note(at + fault, "in {{" + quoted + "}}: " + message);
  }

  // From i, the first stop byte that is not inside a {{ }} binding, or the
  // end of the text; fails on a binding that is never closed.
  bool SkipPastBindings(char stop, std::size_t& i) {
    while (i < text_.size() && text_[i] != stop) {
      if (text_.compare(i, 2, "{{") == 0) {
        const std::size_t close = text_.find("}}", i + 2);
        if (close == std::string::npos) {
          return Fail(i, "\"{{\" is not closed by \"}}\"");
        }
        // Jumping over the whole binding keeps its content from being read as markup: the "<" in
        // "{{a < b}}" starts no tag, and a quote inside a binding does not end an attribute value.
        i = close + 2;
      } else {
        ++i;
      }
    }
    return true;
  }

  // Moves past text up to the next "<" that is not inside a binding.
  bool ScanText(std::size_t& end) {
    end = pos_;
    return SkipPastBindings('<', end);
  }

  bool ParseText(Json::Value& out) {
    const std::size_t start = pos_;
    std::size_t end = 0;
    if (!ScanText(end)) return false;
    pos_ = end;
    const std::string raw = text_.substr(start, end - start);
    // White space shows as an HTML author expects: a run at the edge of a
    // text stays ("{{n}} expenses <text>"), shrunk to one space when it holds
    // a line break; only indentation goes, that is such a run right after
    // the parent's opening tag or right before its closing tag, and a text
    // of white space alone that holds a line break.
    std::size_t lead = 0;
    while (lead < raw.size() && IsSpace(raw[lead])) ++lead;
    // This drops the indentation between two elements. White space without a line break, such as
    // one space between two elements, goes on and becomes a text node.
    if (lead == raw.size() && HasLineBreak(raw)) return true;
    std::size_t tail = raw.size();
    while (tail > lead && IsSpace(raw[tail - 1])) --tail;
    // Comments and dropped white space add no node, so a text after them still counts as the first
    // in its parent.
    const bool at_parent_start = out.empty();
    // At the top level the end of the file plays the part of the closing tag.
    const bool at_parent_end = end >= text_.size() || text_.compare(end, 2, "</") == 0;
    const std::string_view view(raw);
    // lead and tail now become the bounds of what is kept. For a first child "\n  Hi" lead stays 3
    // and the text is "Hi"; after a sibling lead goes back to 0, and the run later shrinks to give
    // " Hi".
    if (!(at_parent_start && HasLineBreak(view.substr(0, lead)))) lead = 0;
    if (!(at_parent_end && HasLineBreak(view.substr(tail)))) tail = raw.size();
    if (lead >= tail) return true;
    Json::Value parts;
    // start + lead keeps the places of bindings right after the cut at the front.
    if (!SplitBindings(raw.substr(lead, tail - lead), start + lead, true, parts)) {
      return false;
    }
    Json::Value node(Json::objectValue);
    node["text"] = std::move(parts);
    out.append(std::move(node));
    return true;
  }

  // Reads siblings into out until the closing tag of parent, which it consumes, or the end of the
  // file at the top level. Comments and closing tags are tested before elements because they begin
  // with "<" too.
  bool ParseNodes(Json::Value& out, const OpenElement* parent) {
    for (;;) {
      if (pos_ >= text_.size()) {
        if (parent == nullptr) return true;
        // Points at the opening tag, as the end of the file would not show which element was left
        // open.
        return Fail(parent->offset, "<" + parent->name + "> is not closed");
      }
      if (StartsWith("<!--")) {
        // The search begins after the four opening bytes, so the dashes of "<!-->" cannot close
        // the comment they open.
        const std::size_t end = text_.find("-->", pos_ + 4);
        if (end == std::string::npos) return Fail(pos_, "comment is not closed by \"-->\"");
        pos_ = end + 3;
        continue;
      }
      if (StartsWith("</")) {
        const std::size_t at = pos_;
        pos_ += 2;
        const std::string name = ReadName(false);
        SkipSpaces();
        if (pos_ >= text_.size() || text_[pos_] != '>') {
          return Fail(at, "closing tag </" + name + "> has no \">\"");
        }
        ++pos_;
        if (parent == nullptr) return Fail(at, "</" + name + "> closes no open element");
        if (name != parent->name) {
          // In "<view><text></view>" the fault is reported at the text element, the one left open,
          // and the message adds where the closing tag of view stands.
          return Fail(parent->offset, "<" + parent->name + "> is not closed (</" +
                                          name + "> at " + Where(at) +
                                          " comes first)");
        }
        return true;
      }
      if (text_[pos_] == '<') {
        if (!ParseElement(out)) return false;
        continue;
      }
      if (!ParseText(out)) return false;
    }
  }

  // Expects pos_ on a byte of the text, which ParseElement checks beforehand. value_at is the
  // first byte after the quote, so an offset within value added to it gives a place in the file.
  bool ReadAttributeValue(std::size_t name_at, const std::string& name,
                          std::string& value, std::size_t& value_at) {
    const char quote = text_[pos_];
    if (quote != '"' && quote != '\'') {
      return Fail(pos_, "the value of " + name + " must be in quotes");
    }
    ++pos_;
    value_at = pos_;
    std::size_t i = pos_;
    // The matching quote ends the value unless it stands inside a binding, so an expression may
    // contain strings in the same kind of quotes.
    if (!SkipPastBindings(quote, i)) return false;
    if (i >= text_.size()) {
      return Fail(name_at, "the value of " + name + " is not closed by " + quote);
    }
    value = text_.substr(pos_, i - pos_);
    pos_ = i + 1;
    return true;
  }

  // The expression of a directive value that must be one binding.
  bool SingleBinding(const std::string& name, const std::string& value,
                     std::size_t at, std::size_t value_at, std::string& expression) {
    const std::string trimmed = Trim(value);
    // Four bytes are the least that hold both pairs of braces. The last test refuses a second
    // binding, as in "{{a}}{{b}}", which begins and ends like a single one.
    if (trimmed.size() < 4 || trimmed.compare(0, 2, "{{") != 0 ||
        trimmed.compare(trimmed.size() - 2, 2, "}}") != 0 ||
        trimmed.find("{{", 2) != std::string::npos) {
      // Returns true with expression left empty. The caller goes on and stores it, but the
      // recorded error keeps the tree from being accepted.
      return Note(at, name + " takes one {{ }} binding, as in " + name +
                          "=\"{{ready}}\"");
    }
    const std::string inside = trimmed.substr(2, trimmed.size() - 4);
    expression = Trim(inside);
    if (expression.empty()) return Note(at, "empty {{ }} binding");
    // Sums what stands before the expression: in the value " {{ ok }}" one space, two braces and
    // one space put it 4 bytes after value_at.
    return CheckBinding(expression, value_at + value.find(trimmed) + 2 + inside.find(expression));
  }

  bool ApplyDirective(Json::Value& node, const std::string& name,
                      const std::string& value, bool has_value,
                      std::size_t at, std::size_t value_at) {
    if (!Contains(kDirectives, name)) {
      return Note(at, "unknown directive \"" + name +
                          "\" (known: qv:if, qv:elif, qv:else, qv:for, "
                          "qv:for-item, qv:for-index, qv:key)");
    }
    if (name == "qv:else") {
      if (has_value && !Trim(value).empty()) return Note(at, "qv:else takes no value");
      node["else"] = true;
      return true;
    }
    if (name == "qv:if" || name == "qv:elif" || name == "qv:for") {
      std::string expression;
      if (!SingleBinding(name, value, at, value_at, expression)) return false;
      // Drops "qv:", so that "qv:elif" is stored as "elif". The stored expression has no braces
      // around it.
      node[name.substr(3)] = expression;
      return true;
    }
    const std::string plain = Trim(value);
    // "*this" is accepted for qv:key alone; the other two name variables and need an identifier.
    const bool ok = name == "qv:key" ? (plain == "*this" || IsIdentifier(plain))
                                     : IsIdentifier(plain);
    if (!ok) return Note(at, name + " takes a plain name, not \"" + value + "\"");
    node[name == "qv:for-item" ? "item" : name == "qv:for-index" ? "index" : "key"] = plain;
    return true;
  }

  bool ApplyEvent(Json::Value& node, const std::string& name,
                  const std::string& value, std::size_t at) {
    const bool is_catch = name.compare(0, 5, "catch") == 0;
    // "bindtap" and "catch:tap" both give the event "tap": the prefix goes first, then one colon
    // if there is one.
    std::string event = name.substr(is_catch ? 5 : 4);
    if (!event.empty() && event[0] == ':') event.erase(0, 1);
    // A custom component fires the events its script names.
    const bool known = node.isMember("component") ? IsComponentEventName(event)
                                                  : IsBuiltInEvent(event);
    // The component member is already set at this point, because ParseElement checks the element's
    // name before it reads attributes. Reversing that order would hold components to the built-in
    // events.
    if (!known) {
      return Note(at, "unknown directive \"" + name + "\" (events: " +
                          BuiltInEventList() + ", and catch for each)");
    }
    const std::string handler = Trim(value);
    if (!IsIdentifier(handler)) {
      return Note(at, name + " takes the name of a page function, not \"" +
                          value + "\"");
    }
    Json::Value binding(Json::objectValue);
    binding["handler"] = handler;
    binding["catch"] = is_catch;
    node["events"][event] = binding;
    return true;
  }

  // Relies on being called before node joins its siblings, so that the last sibling is the one
  // right before it.
  bool CheckChain(const Json::Value& siblings, const Json::Value& node,
                  std::size_t at) {
    if (!node.isMember("elif") && !node.isMember("else")) return true;
    const char* which = node.isMember("elif") ? "qv:elif" : "qv:else";
    if (siblings.empty()) {
      return Note(at, std::string(which) + " has no qv:if or qv:elif right before it");
    }
    // Comments and white space with a line break leave no node, so they may stand between the
    // parts of a chain. Any text node in between, even a single space on one line, breaks it.
    const Json::Value& previous = siblings[siblings.size() - 1];
    // A condition beside qv:for filters items and starts no chain.
    if ((!previous.isMember("if") && !previous.isMember("elif")) || previous.isMember("for")) {
      return Note(at, std::string(which) + " has no qv:if or qv:elif right before it");
    }
    return true;
  }

  bool ParseElement(Json::Value& out) {
    const std::size_t at = pos_;
    ++pos_;
    const std::string name = ReadName(false);
    if (name.empty()) return Fail(at, "expected an element name after \"<\"");
    // Tested before going down, which also bounds the recursion between ParseNodes and
    // ParseElement. A self-closing element at the limit is refused as well.
    if (open_elements_ == kMaxQvmlNesting) {
      return Fail(at, "<" + name + "> nests deeper than " +
                          std::to_string(kMaxQvmlNesting) +
                          " elements; flatten the page or split it into "
                          "parts");
    }
    Json::Value node(Json::objectValue);
    node["tag"] = name;
    // Has to come before the attributes, whose handling depends on what kind of element this is.
    if (!CheckElementName(name, at, node)) return false;
    int line = 0;
    int column = 0;
    lines_.Locate(at, line, column);
    node["line"] = line;
    node["column"] = column;
    Json::Value attrs(Json::objectValue);
    // A JSON object used as a set of names. It covers directives and events too, which do not
    // appear in attrs.
    Json::Value seen(Json::objectValue);
    bool self_closing = false;
    for (;;) {
      SkipSpaces();
      if (pos_ >= text_.size()) return Fail(at, "<" + name + "> is not closed: its tag has no \">\"");
      if (StartsWith("/>")) {
        pos_ += 2;
        self_closing = true;
        break;
      }
      if (text_[pos_] == '>') {
        ++pos_;
        break;
      }
      const std::size_t name_at = pos_;
      const std::string attribute = ReadName(true);
      if (attribute.empty()) {
        return Fail(pos_, std::string("unexpected \"") + text_[pos_] + "\" in <" + name + ">");
      }
      if (seen.isMember(attribute)) Note(name_at, "attribute " + attribute + " is given twice");
      seen[attribute] = true;
      SkipSpaces();
      std::string value;
      // An attribute without a value has no place for one, so the place of its name stands in.
      std::size_t value_at = name_at;
      bool has_value = false;
      if (pos_ < text_.size() && text_[pos_] == '=') {
        ++pos_;
        SkipSpaces();
        if (pos_ >= text_.size()) return Fail(name_at, "the value of " + attribute + " is missing");
        if (!ReadAttributeValue(name_at, attribute, value, value_at)) return false;
        has_value = true;
      }
      bool taken = false;
      // Comes first because template, import and include give their own meaning to names that
      // would otherwise be plain attributes. taken tells whether the attribute has been dealt
      // with.
      if (!ApplyTemplateAttribute(node, attribute, value, has_value, name_at, value_at, taken)) {
        return false;
      }
      if (taken) {
        continue;
      } else if (attribute.compare(0, 3, "qv:") == 0) {
        // The prefix decides the kind: on a built-in element a name like "binding" is taken for an
        // event and reported as unknown, not passed on as a plain attribute.
        if (!ApplyDirective(node, attribute, value, has_value, name_at, value_at)) return false;
      } else if (attribute.compare(0, 4, "bind") == 0 || attribute.compare(0, 5, "catch") == 0) {
        if (!ApplyEvent(node, attribute, value, name_at)) return false;
      } else if (IsEventHandlerAttribute(attribute)) {
        return Fail(name_at, "attribute " + attribute +
                                 " is not allowed: the browser would run its value as "
                                 "script; bind a page function with bindtap, bindinput "
                                 "or bindchange");
      } else {
        Json::Value parts;
        // Attribute values keep their line breaks, unlike texts. An attribute without a value is
        // stored as an empty string.
        if (!SplitBindings(value, value_at, false, parts)) return false;
        attrs[attribute] = std::move(parts);
      }
    }
    // Each isMember counts as 0 or 1, so the sum is the number of conditions on the element.
    const int conditions = node.isMember("if") + node.isMember("elif") + node.isMember("else");
    if (conditions > 1) return Fail(at, "<" + name + "> has more than one of qv:if, qv:elif and qv:else");
    // These checks wait until all attributes are read, since qv:key may be written before qv:for.
    const std::pair<const char*, const char*> kForParts[] = {
        {"item", "qv:for-item"}, {"index", "qv:for-index"}, {"key", "qv:key"}};
    for (const auto& [member, directive] : kForParts) {
      if (node.isMember(member) && !node.isMember("for")) {
        return Fail(at, std::string(directive) + " needs qv:for on the same element");
      }
    }
    if (!CheckChain(out, node, at)) return false;
    if (!CheckTemplateNode(node, at, self_closing)) return false;
    if (!attrs.empty()) node["attrs"] = attrs;
    if (!self_closing) {
      Json::Value children(Json::arrayValue);
      const OpenElement open{name, at};
      ++open_elements_;
      const bool closed = ParseNodes(children, &open);
      // The count goes down before the result is looked at, so it stays balanced on failure too.
      --open_elements_;
      if (!closed) return false;
      // The member is left out when there is no content, so an empty element and its self-closing
      // form give the same node. Readers have to test for it.
      if (!children.empty()) node["children"] = std::move(children);
    }
    out.append(std::move(node));
    return true;
  }

  // Built-in names and the template tags are looked up first, so a component listed under one of
  // them is not used. A false result ends the parse.
  bool CheckElementName(const std::string& name, std::size_t at, Json::Value& node) {
    if (IsBuiltInElement(name) || name == "template" || name == "import" || name == "include") {
      return true;
    }
    if (name == "slot") {
      if (options_.in_component) return true;
      return Fail(at, "<slot> belongs in the template of a component");
    }
    const auto component = options_.components.find(name);
    if (component != options_.components.end()) {
      // Kept beside the tag. Its presence marks the node as a component, for ApplyEvent here and
      // for the linker later.
      node["component"] = component->second;
      return true;
    }
    return Fail(at, "unknown element <" + name + "> (elements: " + BuiltInElementList() +
                        "; a custom component must be listed in usingComponents)");
  }

  // The attributes of <template>, <import> and <include>, which name
  // templates and files rather than set attributes.
  bool ApplyTemplateAttribute(Json::Value& node, const std::string& attribute,
                              const std::string& value, bool has_value,
                              std::size_t at, std::size_t value_at, bool& taken) {
    const std::string tag = node["tag"].asString();
    // Left false, this sends the attribute on to the general handling in ParseElement.
    taken = false;
    if (tag == "template" && attribute == "name") {
      taken = true;
      if (!IsTemplateName(Trim(value))) {
        return Fail(at, "a template name is a plain name, not \"" + value + "\"");
      }
      node["name"] = Trim(value);
      return true;
    }
    if (tag == "template" && attribute == "is") {
      taken = true;
      Json::Value parts;
      if (!has_value || Trim(value).empty()) return Fail(at, "is names the template to use");
      if (!SplitBindings(value, value_at, false, parts)) return false;
      // A fixed name is stored as a string and one with bindings as a list. The linker checks the
      // strings against the known templates and leaves lists alone, since their name is known at
      // run time.
      node["is"] = parts;
      return true;
    }
    if (tag == "template" && attribute == "data") {
      taken = true;
      return ParseTemplateData(node, value, at, value_at);
    }
    if ((tag == "import" || tag == "include") && attribute == "src") {
      taken = true;
      // A missing value arrives as an empty one and fails here too. Bindings are refused because
      // files are joined at build time.
      if (Trim(value).empty() || value.find("{{") != std::string::npos) {
        return Fail(at, "src of <" + tag + "> names a file, as in src=\"common/card.qvml\"");
      }
      node["src"] = Trim(value);
      return true;
    }
    if (tag == "template" || tag == "import" || tag == "include") {
      // Directives on a template go on to ApplyDirective, with taken still false; on import and
      // include they are refused below.
      if (attribute.compare(0, 3, "qv:") == 0 && tag == "template") return true;
      taken = true;
      return Fail(at, "<" + tag + "> takes no attribute " + attribute);
    }
    return true;
  }

  // Wider than IsIdentifier: dashes, dots and a leading digit are allowed, so "2-col.small"
  // passes. Braces are not, which keeps bindings out of a definition's name.
  static bool IsTemplateName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
      const auto u = static_cast<unsigned char>(c);
      if (!(std::isalnum(u) || c == '-' || c == '_' || c == '.')) return false;
    }
    return true;
  }

  // data="{{...item, index: i, title}}": the body of an object literal, each
  // entry a spread, a name with a value, or a name standing for itself.
  bool ParseTemplateData(Json::Value& node, const std::string& value, std::size_t at,
                         std::size_t value_at) {
    // The example above gives three entries: spread "item", then name "index" with expr "i", then
    // name "title" with expr "title". Faults found here end the parse, except those in an
    // expression, which are noted.
    const std::string trimmed = Trim(value);
    if (trimmed.size() < 4 || trimmed.compare(0, 2, "{{") != 0 ||
        trimmed.compare(trimmed.size() - 2, 2, "}}") != 0 ||
        trimmed.find("{{", 2) != std::string::npos) {
      return Fail(at, "data takes one {{ }} binding, as in data=\"{{...item}}\"");
    }
    const std::size_t body_at = value_at + value.find(trimmed) + 2;
    const std::string body = trimmed.substr(2, trimmed.size() - 4);
    Json::Value entries(Json::arrayValue);
    std::size_t start = 0;
    // <= allows one more round with start at the end, which catches a comma with nothing after it:
    // for "a," the second round has start 2 and reports an empty entry. An empty body takes this
    // path in its first round.
    while (start <= body.size()) {
      const std::size_t end = TopLevelComma(body, start);
      const std::string raw = body.substr(start, end - start);
      const std::string entry = Trim(raw);
      const std::size_t entry_at = body_at + start + (entry.empty() ? 0 : raw.find(entry));
      if (entry.empty()) {
        if (end < body.size() || !entries.empty()) return Fail(entry_at, "empty entry in data");
        return Fail(at, "empty {{ }} binding");
      }
      Json::Value item(Json::objectValue);
      if (entry.compare(0, 3, "...") == 0) {
        const std::string expression = Trim(entry.substr(3));
        if (expression.empty()) return Fail(entry_at, "nothing to spread after \"...\" in data");
        // The search starts after the three dots, so the offset is that of the expression itself.
        if (!CheckBinding(expression, entry_at + entry.find(expression, 3))) return false;
        item["spread"] = expression;
      } else {
        std::size_t name_end = 0;
        while (name_end < entry.size() && !IsSpace(entry[name_end]) && entry[name_end] != ':') ++name_end;
        const std::string name = entry.substr(0, name_end);
        if (!IsIdentifier(name)) {
          return Fail(entry_at, "a data entry is ...value, name: value or a name, not \"" + entry + "\"");
        }
        // entry is trimmed, so finding nothing here means that it is a name alone, which then
        // serves as its own expression. Anything but ":" is a fault: "a b" is reported at b.
        const std::size_t colon = entry.find_first_not_of(" \t\r\n", name_end);
        std::string expression = name;
        std::size_t expression_at = entry_at;
        if (colon != std::string::npos) {
          if (entry[colon] != ':') {
            return Fail(entry_at + colon, "expected \":\" after " + name + " in data");
          }
          expression = Trim(entry.substr(colon + 1));
          if (expression.empty()) return Fail(entry_at + colon, "no value after \":\" in data");
          // Searching from behind the colon keeps "i: i" from finding the name in place of the
          // value.
          expression_at = entry_at + entry.find(expression, colon + 1);
        }
        if (!CheckBinding(expression, expression_at)) return false;
        item["name"] = name;
        item["expr"] = expression;
      }
      entries.append(item);
      // An end at the body's size means that no comma followed, so this was the last entry.
      if (end >= body.size()) break;
      start = end + 1;
    }
    node["data"] = entries;
    return true;
  }

  // The next "," of text from start that stands outside brackets and
  // strings, or the text's end.
  static std::size_t TopLevelComma(const std::string& text, std::size_t start) {
    // For "[a, b], c" the comma at 2 is inside the brackets and the one at 6 is returned.
    int depth = 0;
    char quote = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
      const char c = text[i];
      if (quote != 0) {
        // Skips the escaped character, so that \' does not end the string.
        if (c == '\\') ++i;
        else if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '(' || c == '[' || c == '{') {
        ++depth;
      } else if (c == ')' || c == ']' || c == '}') {
        --depth;
      } else if (c == ',' && depth == 0) {
        return i;
      }
    }
    // An unclosed string or bracket also ends here: the rest becomes one entry, and the expression
    // check reports it.
    return text.size();
  }

  bool CheckTemplateNode(const Json::Value& node, std::size_t at, bool self_closing) {
    const std::string tag = node["tag"].asString();
    if (tag == "template") {
      const bool named = node.isMember("name");
      const bool used = node.isMember("is");
      // Equal flags mean that both are given or neither is.
      if (named == used) return Fail(at, "<template> takes either name (to define) or is (to use)");
      if (named && node.isMember("data")) return Fail(at, "data belongs on <template is>");
      if (named && (node.isMember("if") || node.isMember("for") || node.isMember("elif") ||
                    node.isMember("else"))) {
        return Fail(at, "<template name> defines a template; put conditions on its use");
      }
      // Needs self_closing, which is known once the tag has been read; the content itself has not
      // been parsed yet, so the message comes before any fault inside it.
      if (used && !self_closing) return Fail(at, "<template is> takes no content; write <template is=\"...\"/>");
    }
    if (tag == "import" || tag == "include") {
      if (!node.isMember("src")) return Fail(at, "<" + tag + "> needs src, the file to " + tag);
      if (!self_closing) return Fail(at, "<" + tag + "> takes no content; write <" + tag + " src=\"...\"/>");
      if (node.isMember("for") || node.isMember("if") || node.isMember("elif") || node.isMember("else")) {
        return Fail(at, "<" + tag + "> takes no conditions or lists");
      }
    }
    return true;
  }

  const std::string& file_;
  const std::string& text_;
  // Built once from the whole text and used to turn byte offsets into lines and columns.
  const LineIndex lines_;
  CompileErrors& errors_;
  const QvmlOptions& options_;
  // Byte offset of the next unread character, shared by the reading methods. It moves forward
  // only.
  std::size_t pos_ = 0;
  // Number of elements whose content is being read, compared with kMaxQvmlNesting.
  int open_elements_ = 0;
};

}  // namespace

// tree is replaced even when the parse fails, and new errors are added after those already in the
// list.
bool CompileQvml(const std::string& file, const std::string& text,
                 Json::Value& tree, CompileErrors& errors,
                 const QvmlOptions& options) {
  QvmlParser parser(file, text, errors, options);
  return parser.Parse(tree);
}

}  // namespace qvapkg::compiler
