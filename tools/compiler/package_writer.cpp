/*
 * Lays the entries out as one byte buffer and puts it on disk. SerializePackage adds up the sizes
 * first, because the header states the lengths of the index and contents ahead of both; it then
 * walks the map once for the index and once for the contents, and the same key order in both walks
 * makes the offsets true. WritePackageFile serializes before it opens a file, so a package that is
 * too large leaves the disk untouched.
 */
#include "compiler/package_writer.h"

#include <fstream>
#include <limits>
#include <system_error>

namespace qvapkg::compiler {
namespace {

// Writes the high byte first: 0x01020304 becomes 01 02 03 04. Bits above the low 32 are dropped,
// so the value must already fit.
void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint64_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

bool SerializePackage(const PackageEntries& entries,
                      std::vector<std::uint8_t>& out, std::string& error) {
  std::uint64_t index_size = 0;
  std::uint64_t body_size = 0;
  for (const auto& [name, content] : entries) {
    // Twelve bytes are the three 4-byte numbers beside each name: name length, content offset and
    // content length.
    index_size += 12 + name.size();
    body_size += content.size();
  }
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  // The sum is taken in 64 bits so that it does not wrap at 4 GB. Once the total fits, so does
  // each length and offset written below.
  if (18 + index_size + body_size > kLimit) {
    error = "the package would be larger than 4 GB, which its format cannot hold";
    return false;
  }
  out.clear();
  out.reserve(static_cast<std::size_t>(18 + index_size + body_size));
  out.push_back(0xBE);
  AppendBigEndian32(out, kPackageEdition);
  AppendBigEndian32(out, index_size);
  AppendBigEndian32(out, body_size);
  out.push_back(0xED);
  AppendBigEndian32(out, entries.size());
  // Offsets count from the start of the file. A single entry "/a" has a 14-byte index, so its
  // content starts at 18 + 14 = 32.
  std::uint64_t offset = 18 + index_size;
  for (const auto& [name, content] : entries) {
    AppendBigEndian32(out, name.size());
    out.insert(out.end(), name.begin(), name.end());
    AppendBigEndian32(out, offset);
    AppendBigEndian32(out, content.size());
    offset += content.size();
  }
  for (const auto& entry : entries) {
    out.insert(out.end(), entry.second.begin(), entry.second.end());
  }
  return true;
}

bool WritePackageFile(const std::filesystem::path& path,
                      const PackageEntries& entries, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!SerializePackage(entries, bytes, error)) return false;
  std::filesystem::path partial = path;
  partial += ".partial";
  {
    // The inner scope closes the stream before the rename, which Windows may refuse for an open
    // file.
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    if (!file) {
      error = "cannot create " + partial.string();
      return false;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out a failed write while it can still be reported; the destructor would
    // close the file without a word.
    if (!file.flush()) {
      error = "cannot write " + partial.string();
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) {
    error = "cannot move " + partial.string() + " to " + path.string() + ": " +
            ec.message();
    // The message is complete by now, so remove may overwrite ec.
    std::filesystem::remove(partial, ec);
    return false;
  }
  return true;
}

}  // namespace qvapkg::compiler
