// The tool's index reader on arbitrary bytes, held to the library's parser:
// the entries it calls stored are exactly what ParsePackage keeps, every
// entry it skips lies outside the package, and a walk that is given only the
// bytes it asks for sees the same index as a walk over the whole package.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "package/package_parser.h"
#include "package_io/package_index_reader.h"
#include "rules/entry_names.h"
#include "rules/package_index.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

using Step = qvapkg::PackageIndexWalker::Step;

struct Walked {
  std::vector<std::string> names;
  Step last = Step::kEnd;
  qvapkg::IndexBreak broken_at = qvapkg::IndexBreak::kNone;
};

Walked Walk(const std::uint8_t* data, std::size_t size, bool by_prefix) {
  Walked walked;
  qvapkg::PackageHeader header;
  if (!qvapkg::ReadPackageHeader(data, size, header)) return walked;
  qvapkg::PackageIndexWalker walker(header, size);
  std::uint64_t available = by_prefix ? qvapkg::kPackageHeaderSize : size;
  qvapkg::PackageIndexEntry entry;
  for (;;) {
    const Step step = walker.Next(data, available, entry);
    if (step == Step::kNeedMoreBytes) {
      Check(by_prefix && walker.needed() > available && walker.needed() <= size);
      available = walker.needed();
      continue;
    }
    walked.last = step;
    if (step != Step::kEntry) break;
    Check(entry.name.data() >= reinterpret_cast<const char*>(data));
    Check(entry.name.data() + entry.name.size() <=
          reinterpret_cast<const char*>(data) + available);
    walked.names.emplace_back(entry.name);
  }
  walked.broken_at = walker.broken_at();
  return walked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max()) return -1;
  const qvapkg::tool::PackageIndex index =
      qvapkg::tool::ReadPackageIndex(data, size);

  qvapkg::FileStore parsed;
  qvapkg::ParsePackage(data, static_cast<std::uint32_t>(size), parsed);
  qvapkg::FileStore stored;
  for (const qvapkg::IndexEntry& entry : index.entries) {
    const std::uint64_t end = std::uint64_t{entry.offset} + entry.length;
    if (entry.fate == qvapkg::EntryFate::kSkipped) {
      Check(end > size);
      continue;
    }
    Check(end <= size);
    if (entry.fate != qvapkg::EntryFate::kStored) continue;
    Check(stored.count(entry.name) == 0);
    stored[entry.name] =
        qvapkg::Bytes(data + entry.offset, data + entry.offset + entry.length);
  }
  Check(stored == parsed);
  // A problem is reported exactly when the library reads less than the
  // index seems to say.
  bool names_plain = true;
  for (const qvapkg::IndexEntry& entry : index.entries) {
    names_plain = names_plain && entry.name.find('\0') == std::string::npos &&
                  qvapkg::IsPlainEntryName(entry.name, nullptr);
  }
  const bool sound = index.markers_ok() &&
                     index.entries.size() == index.header.file_cnt &&
                     stored.size() == index.entries.size() && names_plain;
  Check(index.problems.empty() == sound);

  const Walked whole = Walk(data, size, false);
  const Walked by_prefix = Walk(data, size, true);
  Check(whole.names == by_prefix.names);
  Check(whole.last == by_prefix.last);
  Check(whole.broken_at == by_prefix.broken_at);
  Check(whole.names.size() == index.entries.size());
  // Names shown to a person hold no control character, raw or as UTF-8.
  for (const qvapkg::IndexEntry& entry : index.entries) {
    const std::string shown = qvapkg::tool::DisplayName(entry.name);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const auto byte = static_cast<unsigned char>(shown[i]);
      Check(byte >= 0x20 && byte != 0x7F);
      if (byte == 0xC2 && i + 1 < shown.size()) {
        const auto next = static_cast<unsigned char>(shown[i + 1]);
        Check(next < 0x80 || next > 0x9F);
      }
    }
  }
  return 0;
}
