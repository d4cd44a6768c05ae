// qvapkg list FILE
#include <iomanip>
#include <iostream>
#include <memory>

#include "commands.h"
#include "package_file.h"
#include "package_index_reader.h"

namespace qvapkg::tool {
namespace {

// The note follows the length column on an entry's row. A stored entry gets none, so that only
// rows needing attention carry one.
const char* FateNote(EntryFate fate) {
  switch (fate) {
    case EntryFate::kStored:
      return "";
    case EntryFate::kReplaced:
      return "  (replaced)";
    case EntryFate::kSkipped:
      return "  (skipped)";
  }
  // Reached only for a value that no case names; its row is printed without a note.
  return "";
}

void PrintIndex(const PackageIndex& index, std::ostream& out) {
  const PackageHeader& header = index.header;
  // hex and the fill stay set until changed, while setw holds for one value only. So sig2 is still
  // padded with "0", and both settings are put back before file_cnt. A sig of 10 prints as 0x0a.
  out << "sig 0x" << std::hex << std::setw(2) << std::setfill('0')
      << int{header.sig} << ", edition " << std::dec << header.edition
      << ", head_len " << header.head_len << ", body_len " << header.body_len
      << ", sig2 0x" << std::hex << std::setw(2) << int{header.sig2} << std::dec
      << std::setfill(' ') << ", file_cnt " << header.file_cnt << ", "
      << index.file_size << " bytes\n";
  // With bad markers the header line is all that is shown; RunList still prints the problems.
  if (!index.markers_ok()) return;
  out << std::left << std::setw(40) << "name" << std::right << std::setw(12)
      << "offset" << std::setw(12) << "length" << "\n";
  for (const IndexEntry& entry : index.entries) {
    // setw pads but never cuts, so a longer name pushes its row's numbers to the right.
    out << std::left << std::setw(40) << DisplayName(entry.name) << std::right
        << std::setw(12) << entry.offset << std::setw(12) << entry.length
        << FateNote(entry.fate) << "\n";
  }
}

int RunList(const std::string& file) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!ReadPackageFile(file, bytes, error)) {
    std::cerr << "qvapkg list: " << error << "\n";
    return 1;
  }
  const PackageIndex index = ReadPackageIndex(bytes.data(), bytes.size());
  if (index.has_header) PrintIndex(index, std::cout);
  for (const IndexProblem& problem : index.problems) {
    std::cerr << "qvapkg list: " << file << ": " << problem.message << "\n";
  }
  return index.problems.empty() ? 0 : 1;
}

}  // namespace

void AddListCommand(CLI::App& app, int& exit_status) {
  // The option fills the string during parsing, after this function has returned. The callback's
  // copy of the pointer keeps it alive until then.
  auto file = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "list",
      "Shows the header and index of FILE, and every entry the library would "
      "skip or replace; exits 1 when there are such problems");
  command->add_option("FILE", *file, "Package file")->required();
  command->callback([file, &exit_status] { exit_status = RunList(*file); });
}

}  // namespace qvapkg::tool
