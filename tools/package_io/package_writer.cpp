/*
 * Packs a folder, or entries held in memory, into one package whose head precedes the contents.
 * WritePackage checks the output path, lets a TreeWalker gather the folder's files with names and
 * sizes, tries the layout, and then has WritePackageContents open the output, stream into it and
 * commit. The sizes noted during the walk fix the head before any content is read, so the copying
 * step holds each file to its noted size. A failing step returns false with a reason in error, and
 * the steps after it do not run.
 */
#include "package_io/package_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>

#include "platform/new_file.h"
#include "rules/entry_names.h"
#include "rules/package_index.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;
namespace {

// Compares whole path components: with root /src/app, the path /src/app/x is inside and /src/app2
// is not, while root itself counts as inside. Both paths must be canonical, since a remaining link
// or ".." would be compared by its spelling.
bool IsInside(const fs::path& path, const fs::path& root) {
  auto [root_end, path_end] =
      std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  (void)path_end;
  return root_end == root.end();
}

// Walk lists a folder and Visit judges each entry, calling Walk again for a folder. The first
// failure ends the whole walk and leaves ancestors_ as it stood, so a walker is not reused after
// one.
class TreeWalker {
 public:
  TreeWalker(const fs::path& root, const WalkRules& rules,
             std::vector<PackageSource>& sources,
             std::vector<std::string>& skipped, std::string& error)
      : root_(root),
        skip_hidden_(rules.skip_hidden),
        sources_(sources),
        skipped_(skipped),
        error_(error) {
    for (const fs::path& path : rules.leave_out) {
      std::error_code ec;
      // An output need not exist yet, and canonical would fail on it; weakly_canonical resolves
      // the part that exists.
      const fs::path real = fs::weakly_canonical(path, ec);
      if (!ec) leave_out_.push_back(real);
    }
  }

  // folder is a path below root as the user sees it; real is its canonical
  // form, which tells loops apart.
  bool Walk(const fs::path& folder, const fs::path& real,
            const std::string& prefix) {
    // ancestors_ holds the folders open from the root down to this one. root_real_child reads its
    // last element, so the pop below must happen before the parent goes on to its next entry.
    ancestors_.push_back(real);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return Fail(QuotedPath(folder) + ": cannot list the folder: " + ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (!Visit(*it, prefix)) return false;
    }
    // A failed increment yields the end iterator, so the loop stops as if the folder were done;
    // only ec tells the two apart.
    if (ec) return Fail(QuotedPath(folder) + ": cannot list the folder: " + ec.message());
    ancestors_.pop_back();
    return true;
  }

 private:
  bool Visit(const fs::directory_entry& entry, const std::string& prefix) {
    const fs::path& path = entry.path();
    const std::string leaf = PathBytes(path.filename());
    // Comes before links are resolved, so with skip_hidden a hidden link that is broken or leads
    // outside is no error.
    if (skip_hidden_ && !leaf.empty() && leaf.front() == '.') return true;
    const std::string name = prefix + "/" + leaf;
    std::error_code ec;
    fs::file_status status = entry.symlink_status(ec);
    if (ec) return Fail(QuotedPath(path) + ": " + ec.message());
    fs::path real = path;
    if (fs::is_symlink(status)) {
      real = fs::canonical(path, ec);
      if (ec) return Fail(QuotedPath(path) + ": the link leads nowhere (" + ec.message() + ")");
      if (!IsInside(real, root_)) {
        return Fail(QuotedPath(path) + ": the link leads outside the folder, to " +
                    QuotedPath(real));
      }
      status = fs::status(real, ec);
      if (ec) return Fail(QuotedPath(path) + ": " + ec.message());
    } else {
      real = root_real_child(path);
    }

    // The canonical path is compared, so a link to an output is left out too, and an output folder
    // is dropped before it is listed.
    if (std::find(leave_out_.begin(), leave_out_.end(), real) != leave_out_.end()) {
      skipped_.push_back(PathBytes(path) + ": an output of this command, left out");
      return true;
    }
    if (fs::is_directory(status)) {
      // Has to precede the visited_ test: the root is never entered there, and the other ancestors
      // already are, so a loop would be reported as a second way in.
      if (std::find(ancestors_.begin(), ancestors_.end(), real) != ancestors_.end()) {
        return Fail(QuotedPath(path) + ": the link leads back into a folder that " +
                    "holds it, which would never end");
      }
      // Each real folder is packed once: links that reach one folder by
      // several ways would multiply its files (two links per level double
      // them at every level).
      const auto [first, inserted] = visited_.try_emplace(real, path);
      if (!inserted) {
        return Fail(QuotedPath(path) + " and " + QuotedPath(first->second) +
                    " lead into the same folder " + QuotedPath(real) +
                    "; a folder is packed by one way only");
      }
      return Walk(path, real, name);
    }
    if (!fs::is_regular_file(status)) {
      skipped_.push_back(PathBytes(path) + ": not a regular file, left out");
      return true;
    }
    const std::uintmax_t size = fs::file_size(real, ec);
    if (ec) return Fail(QuotedPath(path) + ": cannot tell its size: " + ec.message());
    // The size is the target's, but name and path stay the link's own. visited_ covers folders
    // only, so a file reached directly and by a link becomes two entries.
    sources_.push_back({name, path, size});
    return true;
  }

  // Canonical form of a non-link entry: its folder's canonical form plus its
  // name, without asking the file system again.
  fs::path root_real_child(const fs::path& path) const {
    return ancestors_.back() / path.filename();
  }

  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }

  const fs::path& root_;
  const bool skip_hidden_;
  std::vector<fs::path> leave_out_;  // canonical
  std::vector<PackageSource>& sources_;
  std::vector<std::string>& skipped_;
  std::string& error_;
  std::vector<fs::path> ancestors_;
  std::map<fs::path, fs::path> visited_;  // real folder -> first way in
};

}  // namespace

// The head already promises source.size bytes, so any other length would put the later contents
// out of step with it; a longer and a shorter file both fail. Blocks written before the failure
// stay in out, which the caller must then not commit.
bool CopyFileInto(OutputFile& out, const PackageSource& source, std::string& error) {
  std::ifstream in(source.file, std::ios::binary);
  if (!in) {
    error = QuotedPath(source.file) + ": cannot open it for reading: " +
            std::strerror(errno);
    return false;
  }
  std::array<char, 64 * 1024> buffer;
  std::uint64_t copied = 0;
  while (in) {
    in.read(buffer.data(), buffer.size());
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    copied += static_cast<std::uint64_t>(got);
    // Tested before the write, so the block that passes the noted size is not written and a file
    // that keeps growing cannot keep the loop running.
    if (copied > source.size) break;
    if (!out.Write(buffer.data(), static_cast<std::size_t>(got), error)) return false;
  }
  if (in.bad()) {
    error = QuotedPath(source.file) + ": cannot read it: " + std::strerror(errno);
    return false;
  }
  if (copied != source.size) {
    error = QuotedPath(source.file) + ": it changed while it was being packed";
    return false;
  }
  return true;
}

namespace {

bool CheckPlainName(std::string_view name, std::string& error) {
  std::string reason;
  if (IsPlainEntryName(name, &reason)) return true;
  error = "\"" + std::string(name) + "\" cannot be an entry name: " + reason;
  return false;
}

// A file that cannot be opened or is shorter than a header counts as no package, so
// CheckOutputIsNoInput refuses it when it lies inside the folder.
bool IsPackageFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::uint8_t head[kPackageHeaderSize];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  PackageHeader header;
  return ReadPackageHeader(head, sizeof head, header) && header.HasMarkers();
}

// One entry of a package being written, its content in memory or on disk.
struct PlannedEntry {
  // A view into the PackageContents being written, which must outlive the plan. Exactly one of
  // bytes and file is set, and WritePackageInto tells them apart by bytes.
  std::string_view name;
  const std::string* bytes = nullptr;
  const PackageSource* file = nullptr;
};

}  // namespace

bool CollectPackageSources(const fs::path& dir, const WalkRules& rules,
                           std::vector<PackageSource>& sources,
                           std::vector<std::string>& skipped,
                           std::string& error) {
  sources.clear();
  std::error_code ec;
  const fs::path root = fs::canonical(dir, ec);
  if (ec) {
    error = QuotedPath(dir) + ": " + ec.message();
    return false;
  }
  if (!fs::is_directory(root, ec)) {
    error = QuotedPath(dir) + ": not a folder";
    return false;
  }
  TreeWalker walker(root, rules, sources, skipped, error);
  if (!walker.Walk(dir, root, "")) return false;
  // Folders are listed in no set order, and the order is by bytes of the full name: "/a.js" goes
  // before "/a/b.js", as '.' is 0x2E and '/' is 0x2F.
  std::sort(sources.begin(), sources.end(),
            [](const PackageSource& a, const PackageSource& b) {
              return a.name < b.name;
            });
  return true;
}

bool PlanPackageLayout(const std::vector<EntryShape>& entries,
                       PackageLayout& layout, std::string& error) {
  for (const EntryShape& entry : entries) {
    if (!CheckPlainName(entry.name, error)) return false;
  }
  return qvapkg::PlanPackageLayout(entries, layout, error);
}

bool SerializePackage(const PackageEntries& entries,
                      std::vector<std::uint8_t>& out, std::string& error) {
  std::vector<EntryContent> contents;
  contents.reserve(entries.size());
  for (const auto& [name, content] : entries) {
    if (!CheckPlainName(name, error)) return false;
    contents.push_back({name, content});
  }
  return qvapkg::SerializePackage(contents, out, error);
}

bool WritePackageFile(const fs::path& output, const PackageEntries& entries,
                      std::string& error) {
  PackageContents contents;
  contents.entries = entries;
  return WritePackageContents(output, contents, error);
}

bool WritePackageInto(OutputFile& out, const PackageContents& contents,
                      std::string& error) {
  std::vector<PlannedEntry> planned;
  planned.reserve(contents.size());
  for (const auto& [name, bytes] : contents.entries) planned.push_back({name, &bytes, nullptr});
  for (const PackageSource& file : contents.files) planned.push_back({file.name, nullptr, &file});
  // Names from the two lists may interleave, such as /a and /c in memory with /b on disk. The
  // shapes and the copying loop both follow this one order, which keeps contents and head in step.
  std::sort(planned.begin(), planned.end(),
            [](const PlannedEntry& a, const PlannedEntry& b) { return a.name < b.name; });
  std::vector<EntryShape> shapes;
  shapes.reserve(planned.size());
  for (const PlannedEntry& entry : planned) {
    shapes.push_back({entry.name, entry.bytes != nullptr ? entry.bytes->size() : entry.file->size});
  }
  PackageLayout layout;
  if (!PlanPackageLayout(shapes, layout, error)) return false;
  if (!out.Write(reinterpret_cast<const char*>(layout.head.data()), layout.head.size(), error)) {
    return false;
  }
  for (const PlannedEntry& entry : planned) {
    const bool copied =
        entry.bytes != nullptr
            ? out.Write(entry.bytes->data(), entry.bytes->size(), error)
            : CopyFileInto(out, *entry.file, error);
    if (!copied) return false;
  }
  return true;
}

bool WritePackageContents(const fs::path& output, const PackageContents& contents,
                          std::string& error) {
  OutputFile out;
  // Stops at the first failure, so Commit is reached only with the whole package written.
  return out.Open(output, error) && WritePackageInto(out, contents, error) &&
         out.Commit(error);
}

bool CheckOutputIsNoInput(const fs::path& dir, const fs::path& output,
                          std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(output, ec))) return true;
  const fs::path root = fs::canonical(dir, ec);
  // Passes because CollectPackageSources resolves dir the same way and reports the failure itself.
  if (ec) return true;
  const fs::path real = fs::canonical(output, ec);
  if (ec || !IsInside(real, root) || IsPackageFile(output)) return true;
  error = QuotedPath(output) + " is one of the files of " + QuotedPath(dir) +
          "; write the package somewhere else";
  return false;
}

bool WritePackage(const fs::path& dir, const fs::path& output,
                  std::vector<std::string>& skipped, std::string& error,
                  std::vector<std::string>* names) {
  // The walk leaves output out by its path, so without this check a source file named as output
  // would be missing from the package and then replaced by it.
  if (!CheckOutputPath(output, error) || !CheckOutputIsNoInput(dir, output, error)) {
    return false;
  }
  PackageContents contents;
  WalkRules rules;
  rules.leave_out.push_back(output);
  if (!CollectPackageSources(dir, rules, contents.files, skipped, error)) return false;
  std::vector<EntryShape> shapes;
  shapes.reserve(contents.files.size());
  for (const PackageSource& source : contents.files) {
    shapes.push_back({source.name, source.size});
  }
  PackageLayout layout;
  // WritePackageInto plans again; planning here as well reports a bad name or size with dir in
  // front, before the output is opened.
  if (!PlanPackageLayout(shapes, layout, error)) {
    error = QuotedPath(dir) + ": " + error;
    return false;
  }
  if (!WritePackageContents(output, contents, error)) return false;
  // Filled only after the commit, so a failed run leaves the caller's list as it was.
  if (names != nullptr) {
    names->clear();
    for (const PackageSource& source : contents.files) names->push_back(source.name);
  }
  return true;
}

}  // namespace qvapkg::tool
