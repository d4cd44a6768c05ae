#include "content/file_store.h"

#include <utility>

#include "content/resource_store.h"
#include "rules/entry_names.h"

namespace qvapkg {
namespace {

// The exact path, then its alternate if that differs, each asked of the
// store by lookup.  The alternate is computed only after an exact miss and
// handed back for the next step.
template <typename Lookup>
auto FindExactOrAlternate(const std::string& path, const FileStore& store,
                          std::string& alternate, Lookup lookup) {
  if (auto found = lookup(store, path)) return found;
  alternate = AlternatePath(path);
  if (alternate != path) return lookup(store, alternate);
  return decltype(lookup(store, path)){};
}

template <typename Lookup>
auto Find(const std::string& path, const FileStore& store, bool useBuiltins,
          Lookup lookup) {
  std::string alternate;
  if (auto found = FindExactOrAlternate(path, store, alternate, lookup)) {
    return found;
  }
  if (!useBuiltins) return decltype(lookup(store, path)){};
  // Built-in files are searched by the alternate path only, never by the
  // requested path itself.
  std::string unused;
  return FindExactOrAlternate(alternate, ResourceStore::Instance().files,
                              unused, lookup);
}

const Bytes* Find(const std::string& path, const FileStore& store,
                  bool useBuiltins) {
  return Find(path, store, useBuiltins,
              [](const FileStore& files, const std::string& key) -> const Bytes* {
                const auto* entry = files.FindEntry(key);
                return entry == nullptr ? nullptr : &entry->second;
              });
}

}  // namespace

std::string AlternatePath(const std::string& path) {
  std::string result = path;
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  const std::size_t first_non_dot = result.find_first_not_of('.');
  if (first_non_dot != std::string::npos && first_non_dot != 0) {
    result.erase(0, first_non_dot);
  }
  if (result.empty() || result.front() != '/') result.insert(0, "/");
  StripAppPathPrefix(result);
  return result;
}

const Bytes* FindFile(const std::string& path, const FileStore& store,
                      bool useBuiltins) {
  return Find(path, store, useBuiltins);
}

std::optional<std::span<const std::uint8_t>> FindFileBytes(
    const std::string& path, const FileStore& store, bool useBuiltins) {
  return Find(path, store, useBuiltins,
              [](const FileStore& files, const std::string& key) {
                return files.FindBytes(key);
              });
}

bool GetFileBytes(const std::string& path, Bytes& out, const FileStore& store,
                  bool useBuiltins) {
  const Bytes* found = Find(path, store, useBuiltins);
  if (found == nullptr) return false;
  out = *found;
  return true;
}

bool GetFileText(const std::string& path, std::string& out,
                 const FileStore& store, bool useBuiltins) {
  const Bytes* found = Find(path, store, useBuiltins);
  if (found == nullptr) return false;
  out.assign(reinterpret_cast<const char*>(found->data()), found->size());
  return true;
}

bool HasFile(const std::string& path, const FileStore& store,
             bool useBuiltins) {
  return Find(path, store, useBuiltins) != nullptr;
}

bool PutFile(const std::string& path, Bytes bytes, bool overwrite,
             FileStore& store) {
  if (!overwrite && HasFile(path, store, true)) return true;
  // The bytes are complete before the path is added: when memory runs out
  // the store stays as it was, rather than keeping the path with no bytes
  // (a style cache entry would then stay empty for the life of the package).
  store.insert_or_assign(path, std::move(bytes));
  return true;
}

const Bytes* CacheFile(const std::string& path, Bytes bytes,
                       FileStore& store) {
  if (HasFile(path, store, true)) return Find(path, store, false);
  return store.Publish(path, std::move(bytes));
}

}  // namespace qvapkg
