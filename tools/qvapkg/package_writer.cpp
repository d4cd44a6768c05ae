/*
 * Builds a package in two stages: names and sizes are first turned into a finished header and
 * index, then the contents follow in the same order. Since the offsets are fixed before a content
 * byte is written, the contents must keep exactly the lengths that were planned. Entries in memory
 * get their sizes from their strings; a folder is walked first, its file sizes are recorded, and
 * the files are later streamed and held to those sizes. Output to disk goes through a temporary
 * file, and a failure comes back as false with the reason in error.
 */
#include "package_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

#include "package/package_parser.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;
namespace {

// The largest value a 32-bit field can hold, kept in 64 bits so that sums compared with it can
// exceed it instead of wrapping.
constexpr std::uint64_t kMaxField = std::numeric_limits<std::uint32_t>::max();

// Keeps the low 32 bits of value, so callers check the range first. For example, 0x0112 is
// appended as 00 00 01 12.
void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint64_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Compares whole path components, so "/a/bc" is not inside "/a/b" although the text begins alike.
// The root counts as inside itself. Both paths must be canonical, since ".." parts and links are
// not resolved here.
bool IsInside(const fs::path& path, const fs::path& root) {
  auto [root_end, path_end] =
      std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  (void)path_end;
  return root_end == root.end();
}

std::string Quoted(const fs::path& path) { return "\"" + PathBytes(path) + "\""; }

// Lists one folder tree depth first, for a single run. Walk lists a folder and Visit decides on
// each entry, calling Walk again for a folder. After a failure ancestors_ is not unwound, so the
// walker is not to be used again. It holds references to its arguments and must not outlive them.
class TreeWalker {
 public:
  TreeWalker(const fs::path& root, const fs::path& exclude,
             std::vector<PackageSource>& sources,
             std::vector<std::string>& skipped, std::string& error)
      : root_(root),
        exclude_(exclude),
        sources_(sources),
        skipped_(skipped),
        error_(error) {}

  // folder is a path below root as the user sees it; real is its canonical
  // form, which tells loops apart.
  bool Walk(const fs::path& folder, const fs::path& real,
            const std::string& prefix) {
    ancestors_.push_back(real);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return Fail(Quoted(folder) + ": cannot list the folder: " + ec.message());
    // On an error increment turns the iterator into the end iterator, which ends the loop just as
    // a finished listing does. The check of ec after the loop tells the two apart; without it a
    // folder read halfway would pass as complete.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (!Visit(*it, prefix)) return false;
    }
    if (ec) return Fail(Quoted(folder) + ": cannot list the folder: " + ec.message());
    ancestors_.pop_back();
    return true;
  }

 private:
  bool Visit(const fs::directory_entry& entry, const std::string& prefix) {
    const fs::path& path = entry.path();
    // The prefix is empty at the root, so a file there becomes "/a.txt" and one in the folder
    // "sub" becomes "/sub/a.txt". The name follows the path as walked, not the target of a link.
    const std::string name = prefix + "/" + PathBytes(path.filename());
    std::error_code ec;
    // Asks about the entry itself without following a link, so that a link can be resolved and
    // checked against the root before its target is used.
    fs::file_status status = entry.symlink_status(ec);
    if (ec) return Fail(Quoted(path) + ": " + ec.message());
    fs::path real = path;
    if (fs::is_symlink(status)) {
      real = fs::canonical(path, ec);
      if (ec) return Fail(Quoted(path) + ": the link leads nowhere (" + ec.message() + ")");
      if (!IsInside(real, root_)) {
        return Fail(Quoted(path) + ": the link leads outside the folder, to " +
                    Quoted(real));
      }
      status = fs::status(real, ec);
      if (ec) return Fail(Quoted(path) + ": " + ec.message());
    } else {
      real = root_real_child(path);
    }

    if (fs::is_directory(status)) {
      // This comes before the visited_ lookup because the root is not in visited_, and because a
      // loop deserves its own message rather than the one about two ways into a folder.
      if (std::find(ancestors_.begin(), ancestors_.end(), real) != ancestors_.end()) {
        return Fail(Quoted(path) + ": the link leads back into a folder that " +
                    "holds it, which would never end");
      }
      // Each real folder is packed once: links that reach one folder by
      // several ways would multiply its files (two links per level double
      // them at every level).
      const auto [first, inserted] = visited_.try_emplace(real, path);
      if (!inserted) {
        return Fail(Quoted(path) + " and " + Quoted(first->second) +
                    " lead into the same folder " + Quoted(real) +
                    "; a folder is packed by one way only");
      }
      return Walk(path, real, name);
    }
    if (!fs::is_regular_file(status)) {
      skipped_.push_back(PathBytes(path) + ": not a regular file, left out");
      return true;
    }
    // The comparison is by file identity, so a link to the output is left out too. When the output
    // does not exist yet the result is false, and whatever error that leaves in ec is replaced by
    // the file_size call below.
    if (!exclude_.empty() && fs::equivalent(path, exclude_, ec)) {
      skipped_.push_back(PathBytes(path) + ": the output file itself, left out");
      return true;
    }
    // This size goes into the index and fixes the offsets of later entries; CopyContent fails if
    // the file no longer matches it.
    const std::uintmax_t size = fs::file_size(real, ec);
    if (ec) return Fail(Quoted(path) + ": cannot tell its size: " + ec.message());
    // Files, unlike folders, may be reached twice: a link to a file is packed as a further entry
    // with its own copy of the content.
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
  const fs::path& exclude_;
  std::vector<PackageSource>& sources_;
  std::vector<std::string>& skipped_;
  std::string& error_;
  // Canonical folders from the root down to the one being listed. The last one serves
  // root_real_child as the parent, so Walk must push before it visits entries.
  std::vector<fs::path> ancestors_;
  std::map<fs::path, fs::path> visited_;  // real folder -> first way in
};

// Copies one file in pieces, so that memory use does not grow with its size. Errors in writing to
// out are not looked at here; they stay in the stream until WriteThroughPartialFile checks it.
bool CopyContent(const PackageSource& source, std::ofstream& out,
                 std::string& error) {
  std::ifstream in(source.file, std::ios::binary);
  if (!in) {
    error = Quoted(source.file) + ": cannot open it for reading: " +
            std::strerror(errno);
    return false;
  }
  std::array<char, 64 * 1024> buffer;
  std::uint64_t copied = 0;
  while (in) {
    in.read(buffer.data(), buffer.size());
    // The last read usually falls short and sets the fail state, yet its bytes still count, so
    // they are written before the loop condition is tested again.
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    copied += static_cast<std::uint64_t>(got);
    // A file that has grown is given up before the surplus is written; the size check below then
    // reports it.
    if (copied > source.size) break;
    out.write(buffer.data(), got);
  }
  // Only bad means a read error here, since reaching the end of the file sets the fail state as
  // well.
  if (in.bad()) {
    error = Quoted(source.file) + ": cannot read it: " + std::strerror(errno);
    return false;
  }
  // Catches growth and shrinkage alike. If 100 bytes were planned and 60 are left, the contents
  // after them would start 40 bytes before their offsets in the index.
  if (copied != source.size) {
    error = Quoted(source.file) + ": it changed while it was being packed";
    return false;
  }
  return true;
}

// The shapes hold views of the map's keys, so entries must outlive them.
std::vector<EntryShape> ShapesOf(const PackageEntries& entries) {
  std::vector<EntryShape> shapes;
  shapes.reserve(entries.size());
  for (const auto& [name, content] : entries) shapes.push_back({name, content.size()});
  return shapes;
}

void WriteBytes(std::ofstream& out, const std::vector<std::uint8_t>& bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Runs write_contents on a temporary file beside output and renames it into
// place when it succeeded; otherwise removes it, so that output is either
// complete or as it was.
bool WriteThroughPartialFile(
    const fs::path& output,
    const std::function<bool(std::ofstream&, std::string&)>& write_contents,
    std::string& error) {
  fs::path partial = output;
  // Appends to the whole file name, so "app.bin" becomes "app.bin.partial". Staying in the same
  // folder keeps the rename below within one file system.
  partial += ".partial";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = Quoted(output) + ": cannot create it: " + std::strerror(errno);
    return false;
  }
  // Closes first, because Windows does not remove a file that is still open. A failed removal is
  // ignored so that error keeps the first reason.
  auto discard = [&] {
    out.close();
    std::error_code ignored;
    fs::remove(partial, ignored);
    return false;
  };
  if (!write_contents(out, error)) return discard();
  // Closing flushes the last buffered bytes, and stream errors stick, so the one check after it
  // also covers the writes made in write_contents.
  out.close();
  if (!out) {
    error = Quoted(output) + ": cannot write it: " + std::strerror(errno);
    return discard();
  }
  std::error_code ec;
  fs::rename(partial, output, ec);
  if (ec) {
    error = Quoted(output) + ": cannot put it in place: " + ec.message();
    return discard();
  }
  return true;
}

}  // namespace

// The generic form uses "/" between parts on every system. The copy only changes the type from
// char8_t to char; the bytes stay as they are.
std::string PathBytes(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

bool CollectPackageSources(const fs::path& dir, const fs::path& exclude,
                           std::vector<PackageSource>& sources,
                           std::vector<std::string>& skipped,
                           std::string& error) {
  // The list of sources starts afresh, while notes are added to whatever skipped holds already.
  sources.clear();
  std::error_code ec;
  const fs::path root = fs::canonical(dir, ec);
  if (ec) {
    error = Quoted(dir) + ": " + ec.message();
    return false;
  }
  if (!fs::is_directory(root, ec)) {
    error = Quoted(dir) + ": not a folder";
    return false;
  }
  TreeWalker walker(root, exclude, sources, skipped, error);
  // The walk uses dir as the user typed it, for messages, and root as the canonical form, for the
  // link checks.
  if (!walker.Walk(dir, root, "")) return false;
  // The order in which a folder is listed is unspecified; sorting makes the entry order depend on
  // the names alone, in the same byte order that PackageEntries has.
  std::sort(sources.begin(), sources.end(),
            [](const PackageSource& a, const PackageSource& b) {
              return a.name < b.name;
            });
  return true;
}

// The first pass only measures and checks, so layout is untouched on failure and the values
// written by the second pass fit their fields.
bool PlanPackageLayout(const std::vector<EntryShape>& entries,
                       PackageLayout& layout, std::string& error) {
  if (entries.size() > kMaxField) {
    error = std::to_string(entries.size()) +
            " entries; a package holds at most 4294967295";
    return false;
  }
  std::uint64_t index_size = 0;
  std::uint64_t body_size = 0;
  for (const EntryShape& entry : entries) {
    if (entry.name.size() > kMaxField) {
      error = "\"" + std::string(entry.name) + "\": the name is too long for a package";
      return false;
    }
    // Each index entry has three 4-byte fields, name length, offset and content length, plus the
    // name itself: "/a" takes 14 bytes.
    index_size += 12 + entry.name.size();
    body_size += entry.size;
    if (kPackageHeaderSize + index_size + body_size > kMaxField) {
      error = "the files need more than 4294967295 bytes, the most a "
              "package can address";
      return false;
    }
  }

  std::vector<std::uint8_t>& head = layout.head;
  head.clear();
  head.reserve(kPackageHeaderSize + index_size);
  head.push_back(kPackageFirstMarker);
  AppendBigEndian32(head, kPackageEdition);
  AppendBigEndian32(head, index_size);
  AppendBigEndian32(head, body_size);
  head.push_back(kPackageSecondMarker);
  AppendBigEndian32(head, entries.size());
  // Contents begin right after the index. With "/a" of 3 bytes and "/bc" of 5, the index takes 14
  // + 15 = 29 bytes, the offsets are 18 + 29 = 47 and 50, and the total is 55.
  std::uint64_t offset = kPackageHeaderSize + index_size;
  for (const EntryShape& entry : entries) {
    AppendBigEndian32(head, entry.name.size());
    head.insert(head.end(), entry.name.begin(), entry.name.end());
    AppendBigEndian32(head, offset);
    AppendBigEndian32(head, entry.size);
    offset += entry.size;
  }
  layout.total_size = offset;
  return true;
}

bool SerializePackage(const PackageEntries& entries,
                      std::vector<std::uint8_t>& out, std::string& error) {
  PackageLayout layout;
  if (!PlanPackageLayout(ShapesOf(entries), layout, error)) return false;
  out = std::move(layout.head);
  out.reserve(static_cast<std::size_t>(layout.total_size));
  // Runs in the same map order as ShapesOf, which is what makes the planned offsets true.
  for (const auto& entry : entries) {
    out.insert(out.end(), entry.second.begin(), entry.second.end());
  }
  return true;
}

bool WritePackageFile(const fs::path& output, const PackageEntries& entries,
                      std::string& error) {
  PackageLayout layout;
  if (!PlanPackageLayout(ShapesOf(entries), layout, error)) return false;
  return WriteThroughPartialFile(
      output,
      [&](std::ofstream& out, std::string&) {
        WriteBytes(out, layout.head);
        for (const auto& entry : entries) {
          out.write(entry.second.data(),
                    static_cast<std::streamsize>(entry.second.size()));
        }
        return true;
      },
      error);
}

bool WritePackage(const fs::path& dir, const fs::path& output,
                  std::vector<std::string>& skipped, std::string& error) {
  std::vector<PackageSource> sources;
  // Passing output as the exclusion keeps a package from an earlier run, if it lies inside dir,
  // out of the new one.
  if (!CollectPackageSources(dir, output, sources, skipped, error)) return false;
  std::vector<EntryShape> shapes;
  shapes.reserve(sources.size());
  for (const PackageSource& source : sources) {
    // The view borrows the name from sources, which stays unchanged until the layout is planned.
    shapes.push_back({source.name, source.size});
  }
  PackageLayout layout;
  if (!PlanPackageLayout(shapes, layout, error)) {
    error = Quoted(dir) + ": " + error;
    return false;
  }
  return WriteThroughPartialFile(
      output,
      [&](std::ofstream& out, std::string& copy_error) {
        WriteBytes(out, layout.head);
        for (const PackageSource& source : sources) {
          if (!CopyContent(source, out, copy_error)) return false;
        }
        return true;
      },
      error);
}

}  // namespace qvapkg::tool
