/*
 * Computes a package's header and index from names and sizes, then optionally appends the
 * contents. PlanPackageLayout sums the sizes first, because the index length decides where the
 * first content begins, and only then writes the fields. SerializePackage relies on that plan and
 * appends the contents in the same order, which is what makes the planned offsets true.
 */
#include "rules/package_layout.h"

#include <utility>

namespace qvapkg {
namespace {

// Keeps only the low 32 bits of value, so range checks belong before the call.
void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint64_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

bool PlanPackageLayout(std::span<const EntryShape> entries,
                       PackageLayout& layout, std::string& error) {
  const std::string largest = std::to_string(kLargestPackageField);
  if (entries.size() > kLargestPackageField) {
    error = std::to_string(entries.size()) + " entries; a package holds at most " + largest;
    return false;
  }
  std::uint64_t index_size = 0;
  std::uint64_t body_size = 0;
  for (const EntryShape& entry : entries) {
    if (entry.name.size() > kLargestPackageField) {
      error = "\"" + std::string(entry.name) + "\": the name is too long for a package";
      return false;
    }
    index_size += kIndexEntryFixedSize + entry.name.size();
    body_size += entry.size;
    // Tested after each entry; a total of exactly 4294967295 bytes still passes.
    if (kPackageHeaderSize + index_size + body_size > kLargestPackageField) {
      error = "the files need more than " + largest +
              " bytes, the most a package can address";
      return false;
    }
  }

  // The layout is first touched here, so a refusal above leaves the caller's layout as it was.
  std::vector<std::uint8_t>& head = layout.head;
  head.clear();
  head.reserve(kPackageHeaderSize + index_size);
  head.push_back(kPackageFirstMarker);
  AppendBigEndian32(head, kPackageEdition);
  AppendBigEndian32(head, index_size);
  AppendBigEndian32(head, body_size);
  head.push_back(kPackageSecondMarker);
  AppendBigEndian32(head, entries.size());
  // Entries "a" of 3 bytes and "bc" of 5 need an index of 13 + 14 = 27 bytes, so their offsets are
  // 45 and 48 and the total is 53.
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

bool SerializePackage(std::span<const EntryContent> entries,
                      std::vector<std::uint8_t>& out, std::string& error) {
  std::vector<EntryShape> shapes;
  shapes.reserve(entries.size());
  for (const EntryContent& entry : entries) shapes.push_back({entry.name, entry.content.size()});
  PackageLayout layout;
  if (!PlanPackageLayout(shapes, layout, error)) return false;
  // Reuses the head's buffer as the start of the package; out keeps its old value when planning
  // fails.
  out = std::move(layout.head);
  out.reserve(static_cast<std::size_t>(layout.total_size));
  for (const EntryContent& entry : entries) {
    out.insert(out.end(), entry.content.begin(), entry.content.end());
  }
  return true;
}

}  // namespace qvapkg
