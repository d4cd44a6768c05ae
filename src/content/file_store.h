// In-memory files keyed by virtual path, and the lookup rule every reader
// shares: the exact path, then its alternate form, then (where the caller
// allows it) the built-in files.
#ifndef QVAPKG_CONTENT_FILE_STORE_H_
#define QVAPKG_CONTENT_FILE_STORE_H_

#include <cstdint>
#include <span>
#include <string>

#include "content/file_map.h"

namespace qvapkg {

// Exact lookups are hashed, so none grows with the number of entries.
using FileStore = FileMap;

// The path with "\" turned into "/", leading dots dropped, a leading "/"
// ensured, and a leading "/app/" (when it is the last "/app/") turned into
// "/".
std::string AlternatePath(const std::string& path);

// On a hit, replaces out's content with a copy of the file and returns true;
// on a miss returns false and leaves out untouched.
bool GetFileBytes(const std::string& path, Bytes& out, const FileStore& store,
                  bool useBuiltins);
bool GetFileText(const std::string& path, std::string& out,
                 const FileStore& store, bool useBuiltins);

// The bytes that GetFileBytes would copy, or null when it would find
// nothing.  For a reader that only passes the bytes on at once (the page
// frame, megabytes, into every view page): the pointer is good only until
// the store is next written, and no caller keeps it.
const Bytes* FindFile(const std::string& path, const FileStore& store,
                      bool useBuiltins);

// On a hit, sets bytes to a view of what FindFile finds and returns true;
// from a sealed store they are read without reaching the entry itself (see
// FileMap::FindBytes).  On a miss returns false, bytes untouched.
bool FindFileBytes(const std::string& path, const FileStore& store,
                   bool useBuiltins, std::span<const std::uint8_t>& bytes);

// True exactly when GetFileBytes would find a file; copies nothing.
bool HasFile(const std::string& path, const FileStore& store,
             bool useBuiltins);

// PutFile with overwrite off, for a store that other requests may be
// reading at the same time (see FileMap::Publish): when the path resolves
// already, nothing is stored.  Returns what a lookup of the path with
// useBuiltins off finds afterwards (these bytes, or those of a call that
// stored first), or null when that is nothing: the path resolves to a
// built-in file only, or the store is sealed without a place for the path.
// The pointer is good as long as the store.
const Bytes* CacheFile(const std::string& path, Bytes bytes, FileStore& store);

// Stores bytes (a copy, or the caller's own vector moved in) under path
// itself.  With overwrite off, nothing changes when the path already
// resolves to a file (alternate path and built-in files included).  Always
// returns true.
bool PutFile(const std::string& path, Bytes bytes, bool overwrite,
             FileStore& store);

}  // namespace qvapkg

#endif  // QVAPKG_CONTENT_FILE_STORE_H_
