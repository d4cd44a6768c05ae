/*
 * Remembers what each template compiled to, so that a later build can take it without compiling
 * again. StartParsingTemplates opens a build by turning the current results into the earlier ones;
 * CompileQvmlOnce then looks in both, compiles on a miss and stores the outcome. Results that a
 * build did not use are dropped when the next one starts.
 */
#include "compiler/parsed_qvml_cache.h"

#include <map>
#include <mutex>
#include <utility>

namespace qvapkg::compiler {
namespace {

struct Parsed {
  bool ok = false;
  Json::Value tree;
  CompileErrors errors;
};

// Each part of the key framed by its length, so that no two keys differ
// only in where one part ends.
std::string KeyOf(const std::string& file, const std::string& text, const QvmlOptions& options) {
  // File "a" with text "bc" begins 1:a2:bc, while "ab" with "c" begins 2:ab1:c.
  std::string key;
  const auto add = [&](const std::string& part) {
    key += std::to_string(part.size());
    key += ':';
    key += part;
  };
  add(file);
  add(text);
  add(options.in_component ? "component" : "page");
  for (const auto& [tag, path] : options.components) {
    add(tag);
    add(path);
  }
  return key;
}

class ParsedTemplates {
 public:
  static ParsedTemplates& Instance() {
    static ParsedTemplates cache;
    return cache;
  }

  void StartBuild() {
    std::lock_guard<std::mutex> lock(mutex_);
    before_ = std::move(current_);
    current_.clear();
  }

  bool Find(const std::string& key, Parsed& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto found = current_.find(key); found != current_.end()) {
      out = found->second;
      return true;
    }
    const auto found = before_.find(key);
    if (found == before_.end()) return false;
    out = found->second;
    // Moves the entry without copying its tree, so that it outlives the next StartBuild; out is
    // filled first, while found is still valid.
    current_.insert(before_.extract(found));
    return true;
  }

  void Keep(std::string key, Parsed parsed) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_.insert_or_assign(std::move(key), std::move(parsed));
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Parsed> current_;  // used by this build
  std::map<std::string, Parsed> before_;   // by the build before, not yet by this one
};

}  // namespace

void StartParsingTemplates() { ParsedTemplates::Instance().StartBuild(); }

bool CompileQvmlOnce(const std::string& file, const std::string& text, Json::Value& tree,
                     CompileErrors& errors, const QvmlOptions& options) {
  std::string key = KeyOf(file, text, options);
  Parsed parsed;
  if (!ParsedTemplates::Instance().Find(key, parsed)) {
    // Runs outside the lock, so two threads may compile the same key, and Keep lets the later
    // result stand. Failures are kept too, with this template's errors alone, so that the next
    // build can report them again.
    parsed.ok = CompileQvml(file, text, parsed.tree, parsed.errors, options);
    ParsedTemplates::Instance().Keep(std::move(key), parsed);
  }
  tree = std::move(parsed.tree);
  errors.insert(errors.end(), parsed.errors.begin(), parsed.errors.end());
  return parsed.ok;
}

}  // namespace qvapkg::compiler
