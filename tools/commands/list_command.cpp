// qvapkg list FILE [--json]
#include <json/value.h>
#include <json/writer.h>

#include <iomanip>
#include <iostream>
#include <memory>

#include "commands/commands.h"
#include "commands/path_option.h"
#include "package_io/package_index_reader.h"
#include "platform/path_bytes.h"

namespace qvapkg::tool {
namespace {

struct ListOptions {
  std::filesystem::path file;
  bool json = false;
};

// A stored entry gets no note, so only the unusual rows stand out. The switch has no default,
// which lets a compiler warn when a new fate is not handled; the last return serves values outside
// the enum.
const char* FateNote(EntryFate fate) {
  switch (fate) {
    case EntryFate::kStored:
      return "";
    case EntryFate::kReplaced:
      return "  (replaced)";
    case EntryFate::kSkipped:
      return "  (skipped)";
  }
  return "";
}

// These words are part of the JSON output, so changing one changes what programs that read it see.
const char* FateName(EntryFate fate) {
  switch (fate) {
    case EntryFate::kStored:
      return "stored";
    case EntryFate::kReplaced:
      return "replaced";
    case EntryFate::kSkipped:
      return "skipped";
  }
  return "stored";
}

void PrintIndex(const PackageIndex& index, std::ostream& out) {
  const PackageHeader& header = index.header;
  // hex and setfill stay in force until changed, while setw holds for the next item only. The fill
  // must therefore return to a space before the table, or its columns would be padded with zeros.
  // A sig of 10 prints as 0x0a; int{} makes it print as a number even if the field is a
  // character-sized type.
  out << "sig 0x" << std::hex << std::setw(2) << std::setfill('0')
      << int{header.sig} << ", edition " << std::dec << header.edition
      << ", head_len " << header.head_len << ", body_len " << header.body_len
      << ", sig2 0x" << std::hex << std::setw(2) << int{header.sig2} << std::dec
      << std::setfill(' ') << ", file_cnt " << header.file_cnt << ", "
      << index.file_size << " bytes\n";
  // Without good markers the header line is all that is shown, and the rows are left out.
  if (!index.markers_ok()) return;
  out << std::left << std::setw(40) << "name" << std::right << std::setw(12)
      << "offset" << std::setw(12) << "length" << "\n";
  for (const IndexEntry& entry : index.entries) {
    // A width is a minimum: a name longer than 40 characters is not cut but pushes its numbers to
    // the right. Alignment stays in force too, so each row switches it twice.
    out << std::left << std::setw(40) << DisplayName(entry.name) << std::right
        << std::setw(12) << entry.offset << std::setw(12) << entry.length
        << FateNote(entry.fate) << "\n";
  }
}

// Names go out as JSON strings: control characters as \u escapes, and bytes
// that are not UTF-8 as U+FFFD (the offsets still locate every entry).
void PrintIndexAsJson(const std::filesystem::path& file, const PackageIndex& index,
                      std::ostream& out) {
  Json::Value root(Json::objectValue);
  root["file"] = NativePathText(file);
  root["bytes"] = Json::UInt64{index.file_size};
  if (index.has_header) {
    const PackageHeader& header = index.header;
    Json::Value& fields = root["header"];
    fields["sig"] = header.sig;
    fields["edition"] = header.edition;
    fields["head_len"] = header.head_len;
    fields["body_len"] = header.body_len;
    fields["sig2"] = header.sig2;
    fields["file_cnt"] = header.file_cnt;
  } else {
    // The key is present even without a header, so a reader can test it for null.
    root["header"] = Json::Value::null;
  }
  // Assigning an empty array first makes a package without entries print [] and not null.
  Json::Value& entries = root["entries"] = Json::Value(Json::arrayValue);
  for (const IndexEntry& entry : index.entries) {
    Json::Value item(Json::objectValue);
    item["number"] = entry.number;
    item["name"] = entry.name;
    item["offset"] = entry.offset;
    item["size"] = entry.length;
    item["fate"] = FateName(entry.fate);
    entries.append(std::move(item));
  }
  Json::Value& problems = root["problems"] = Json::Value(Json::arrayValue);
  for (const IndexProblem& problem : index.problems) {
    Json::Value item(Json::objectValue);
    item["kind"] = ProblemKindName(problem.kind);
    // Only these kinds concern a single entry. For the others the "entry" key is left out, so that
    // no reader takes its number for a real one.
    const bool about_entry = problem.kind == ProblemKind::kTruncatedIndex ||
                             problem.kind == ProblemKind::kRangeOutsideFile ||
                             problem.kind == ProblemKind::kDuplicateName ||
                             problem.kind == ProblemKind::kNameWithNul ||
                             problem.kind == ProblemKind::kUnsafeName;
    if (about_entry) item["entry"] = problem.entry;
    item["message"] = problem.message;
    problems.append(std::move(item));
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  out << Json::writeString(writer, root) << "\n";
}

int RunList(const ListOptions& options) {
  PackageIndex index;
  std::string error;
  // False means that there is no index to show. Problems found within an index are collected in it
  // instead, and are reported after the listing.
  if (!ReadPackageIndexOfFile(options.file, index, error)) {
    std::cerr << "qvapkg list: " << error << "\n";
    return 1;
  }
  if (options.json) {
    // JSON is printed even when there is no header, so that its reader gets a document; the text
    // form is then left out.
    PrintIndexAsJson(options.file, index, std::cout);
  } else if (index.has_header) {
    PrintIndex(index, std::cout);
  }
  // Problems go to the error stream in both forms, which keeps standard output parseable with
  // --json, where they also appear in the document.
  for (const IndexProblem& problem : index.problems) {
    std::cerr << "qvapkg list: " << NativePathText(options.file) << ": " << problem.message
              << "\n";
  }
  // One problem is enough for status 1, even though the listing itself was printed.
  return index.problems.empty() ? 0 : 1;
}

}  // namespace

void AddListCommand(CLI::App& app, int& exit_status) {
  auto options = std::make_shared<ListOptions>();
  CLI::App* command = app.add_subcommand(
      "list",
      "Shows the header and index of FILE, and every entry the library would "
      "skip or replace; exits 1 when there are such problems");
  AddPathOption(*command, "FILE", options->file, "Package file")->required();
  command->add_flag("--json", options->json,
                    "Print the header, the entries and the problems as JSON");
  command->callback(
      [options, &exit_status] { exit_status = RunList(*options); });
}

}  // namespace qvapkg::tool
