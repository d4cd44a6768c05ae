// The library's answers that a serve session keeps, each once, for as long
// as the build they come from is served: a package never changes while it
// is served, so a path's answer is asked of the library once and sent from
// the kept bytes to every client after.  Large bodies are kept in a file the
// system sends from (platform/kept_file.h), so a client that reads slowly
// holds none of them in the process; small ones, and all of them where the
// system has no such file, in memory shared by every connection sending them.
#ifndef QVAPKG_TOOLS_SERVE_KEPT_ANSWERS_H_
#define QVAPKG_TOOLS_SERVE_KEPT_ANSWERS_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/kept_file.h"

namespace qvapkg::tool {

struct KeptAnswer {
  unsigned status = 200;
  // The status line and every header line but the connection's own, each
  // ending in CRLF.
  std::string head;
  std::uint64_t size = 0;  // of the body
  std::string body;        // the body, when file is null
  std::shared_ptr<const KeptFile> file;
  std::uint64_t offset = 0;  // of the body in file
};

class KeptAnswers {
 public:
  // Bodies at least this large go into the file, where there is one.
  static constexpr std::size_t kFileBodySize = 32 * 1024;

  // max_bytes bounds what is kept at once, bodies and bookkeeping together;
  // answers beyond it are not kept.  Large bodies go into a file made in
  // folder (the system's temporary folder when empty), which no path names.
  KeptAnswers(std::size_t max_bytes, std::filesystem::path folder);

  // The answer kept for the request, which names the package's key and the
  // path ("KEY/path", see Request); nullptr when none is.
  std::shared_ptr<const KeptAnswer> Find(const std::string& request) const;

  // Keeps an answer of the generation of builds served now, unless that
  // would exceed the bound, and gives the one kept for the request (another
  // thread's, when it kept one first).  Otherwise nullptr: the answer then
  // goes out from where it is.  The body is copied, so this belongs on a
  // thread that serves no connections.
  std::shared_ptr<const KeptAnswer> Keep(const std::string& request, std::uint64_t generation,
                                         unsigned status, std::string head,
                                         std::string_view body);

  // Serve --watch counts its builds: once a later one is served, what the
  // earlier ones kept is dropped (the last connection still sending an
  // answer frees it).  False when generation is not later than the one now.
  bool Advance(std::uint64_t generation);

  // The key of Find and Keep: a key holds no "/", a path begins with one.
  static std::string Request(std::string_view key, std::string_view path);

 private:
  mutable std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::unordered_map<std::string, std::shared_ptr<const KeptAnswer>> answers_;
  std::size_t bytes_ = 0;
  const std::size_t max_bytes_;
  const std::filesystem::path folder_;
  // The file of this generation's large bodies, each at its own range.
  std::shared_ptr<KeptFile> file_;
  bool no_file_ = false;
  std::uint64_t file_end_ = 0;
};

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SERVE_KEPT_ANSWERS_H_
