#include "package_index_reader.h"

#include <cstdio>
#include <limits>
#include <map>

#include "entry_path.h"
#include "package/package_format.h"

namespace qvapkg::tool {
namespace {

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
         (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

std::string Hex(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

std::string EntryLabel(const IndexEntry& entry) {
  return "entry " + std::to_string(entry.number) + " \"" +
         DisplayName(entry.name) + "\"";
}

}  // namespace

PackageIndex ReadPackageIndex(const std::uint8_t* data, std::uint64_t size) {
  PackageIndex index;
  index.file_size = size;
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    index.problems.push_back(
        {ProblemKind::kTooLarge, 0,
         "the file holds " + std::to_string(size) +
             " bytes; the library reads no package of 4 GiB or more"});
    return index;
  }
  if (size < kPackageHeaderSize) {
    index.problems.push_back(
        {ProblemKind::kTooShort, 0,
         "the file holds " + std::to_string(size) +
             " bytes, fewer than the 18 of a package header"});
    return index;
  }

  PackageHeader& header = index.header;
  header.sig = data[0];
  header.edition = ReadBigEndian32(data + 1);
  header.head_len = ReadBigEndian32(data + 5);
  header.body_len = ReadBigEndian32(data + 9);
  header.sig2 = data[13];
  header.file_cnt = ReadBigEndian32(data + 14);
  index.has_header = true;
  if (!index.markers_ok()) {
    index.problems.push_back(
        {ProblemKind::kWrongMarkers, 0,
         "not a package: the markers are " + Hex(header.sig) + " and " +
             Hex(header.sig2) + " where a package has 0xbe and 0xed"});
    return index;
  }

  std::uint64_t position = kPackageHeaderSize;
  auto remaining = [&] { return size - position; };
  std::map<std::string, std::size_t> stored_by_name;
  for (std::uint32_t i = 0; i < header.file_cnt; ++i) {
    const char* missing = nullptr;
    IndexEntry entry;
    entry.number = i;
    if (remaining() < 4) {
      missing = "its name length";
    } else {
      const std::uint32_t name_length = ReadBigEndian32(data + position);
      position += 4;
      if (remaining() < name_length) {
        missing = "its name";
      } else {
        entry.name.assign(reinterpret_cast<const char*>(data + position),
                          name_length);
        position += name_length;
        if (remaining() < 8) missing = "its offset and length";
      }
    }
    if (missing != nullptr) {
      index.problems.push_back(
          {ProblemKind::kTruncatedIndex, i,
           "the index ends inside entry " + std::to_string(i) + " (" +
               missing + " lies past the end of the file); the header " +
               "promises " + std::to_string(header.file_cnt) +
               " entries, the library reads " + std::to_string(i)});
      break;
    }
    entry.offset = ReadBigEndian32(data + position);
    entry.length = ReadBigEndian32(data + position + 4);
    position += 8;

    if (entry.name.find('\0') != std::string::npos) {
      index.problems.push_back(
          {ProblemKind::kNameWithNul, i,
           EntryLabel(entry) + ": the name holds a NUL byte; no request " +
               "path can name it"});
    }
    std::string reason;
    if (!IsPlainEntryName(entry.name, &reason)) {
      index.problems.push_back(
          {ProblemKind::kUnsafeName, i,
           EntryLabel(entry) + ": " + reason + "; serve does not answer " +
               "it and extract does not write it"});
    }
    const std::uint64_t end = std::uint64_t{entry.offset} + entry.length;
    if (end > size) {
      entry.fate = EntryFate::kSkipped;
      index.problems.push_back(
          {ProblemKind::kRangeOutsideFile, i,
           EntryLabel(entry) + ": its range " + std::to_string(entry.offset) +
               "+" + std::to_string(entry.length) + " ends past the end " +
               "of the file (" + std::to_string(size) +
               " bytes); the library skips it"});
    } else {
      auto [found, inserted] =
          stored_by_name.try_emplace(entry.name, index.entries.size());
      if (!inserted) {
        IndexEntry& earlier = index.entries[found->second];
        earlier.fate = EntryFate::kReplaced;
        index.problems.push_back(
            {ProblemKind::kDuplicateName, i,
             EntryLabel(entry) + " replaces entry " +
                 std::to_string(earlier.number) + " of the same name"});
        found->second = index.entries.size();
      }
    }
    index.entries.push_back(std::move(entry));
  }
  return index;
}

std::string DisplayName(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '"') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace qvapkg::tool
