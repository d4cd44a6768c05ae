#include "content/file_store.h"

#include <utility>

#include "content/resource_store.h"
#include "rules/entry_names.h"

namespace qvapkg {
namespace {

// The exact path, then its alternate if that differs, each asked of the
// store by find(files, key), which sets what it found and returns true on a
// hit.  The alternate is computed only after an exact miss and handed back
// for the next step.
template <typename Lookup>
bool FindExactOrAlternate(const std::string& path, const FileStore& store,
                          std::string& alternate, Lookup find) {
  if (find(store, path)) return true;
  alternate = AlternatePath(path);
  return alternate != path && find(store, alternate);
}

template <typename Lookup>
bool Find(const std::string& path, const FileStore& store, bool useBuiltins,
          Lookup find) {
  std::string alternate;
  if (FindExactOrAlternate(path, store, alternate, find)) return true;
  if (!useBuiltins) return false;
  // Built-in files are searched by the alternate path only, never by the
  // requested path itself.
  std::string unused;
  return FindExactOrAlternate(alternate, ResourceStore::Instance().files,
                              unused, find);
}

const Bytes* Find(const std::string& path, const FileStore& store,
                  bool useBuiltins) {
  const Bytes* found = nullptr;
  Find(path, store, useBuiltins,
       [&found](const FileStore& files, const std::string& key) {
         const FileStore::value_type* entry = files.FindEntry(key);
         if (entry != nullptr) found = &entry->second;
         return entry != nullptr;
       });
  return found;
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

bool FindFileBytes(const std::string& path, const FileStore& store,
                   bool useBuiltins, std::span<const std::uint8_t>& bytes) {
  return Find(path, store, useBuiltins,
              [&bytes](const FileStore& files, const std::string& key) {
                return files.FindBytes(key, bytes);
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
