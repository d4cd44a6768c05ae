// Signatures of packages: what verify says for each way a package and its
// signature can fail to belong together, the .sig format's strictness, and
// the sign/verify/keygen commands as a user runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ios>
#include <string>
#include <vector>

#include "package_io/checked_package.h"
#include "package_io/package_install.h"
#include "signature/package_signature.h"
#include "signature/signing_key.h"
#include "support/package_builder.h"
#include "tools/support/tool_process.h"
#include "tools/support/tree_files.h"

namespace qvapkg::testing {
namespace {
namespace fs = std::filesystem;
using tool::SignatureRecord;
using tool::SignatureVerdict;
using tool::SigningKey;

// EXPECT is used because gtest's ASSERT macros need a void function. A failed generation is
// reported and the key is returned as it stands.
SigningKey NewKey() {
  SigningKey key;
  std::string error;
  EXPECT_TRUE(SigningKey::Generate(key, error)) << error;
  return key;
}

// Goes through PEM text rather than copying key, so the result is built from nothing but what
// PublicPem wrote. Verifying with this half shows that the public PEM alone is enough to check a
// signature.
SigningKey PublicHalf(const SigningKey& key) {
  std::string pem;
  std::string error;
  EXPECT_TRUE(key.PublicPem(pem, error)) << error;
  SigningKey half;
  EXPECT_TRUE(SigningKey::FromPublicPem(pem, half, error)) << error;
  return half;
}

// Signs in memory, without running the tool or writing a .sig file, so a test can edit the record
// or pair it with other bytes before verifying.
SignatureRecord Sign(const PackageBytes& package, const SigningKey& key) {
  SignatureRecord record;
  std::string error;
  EXPECT_TRUE(tool::SignPackage(package, key, record, error)) << error;
  return record;
}

// Two of the three entries end in text, so packages made with different texts differ in content
// and, for texts of different length, in entry size. With "one" the page holds 3003 bytes and
// app-service.js 2003; with "two, longer", 11 characters, they hold 3011 and 2011.
PackageBytes DemoLikePackage(const std::string& text) {
  return BuildPackage({{"/app-config.json", R"({"pages":["pages/a/a"]})"},
                       {"/pages/a/a.html", std::string(3000, 'a') + text},
                       {"/app-service.js", std::string(2000, 's') + text}});
}

// Each row signs one package, changes a copy of the main package and verifies that copy with the
// public half of key. A row thus sets the checked bytes, the signed package and the signer
// independently. The message is tested beside the verdict, since two rows can share a verdict and
// still need different wording.
TEST(PackageSignatureTest, SaysWhyASignatureDoesNotHold) {
  const SigningKey key = NewKey();
  const SigningKey other_key = NewKey();
  const PackageBytes package = DemoLikePackage("one");
  const PackageBytes other_package = DemoLikePackage("two, longer");
  struct Case {
    std::string name;
    std::function<void(PackageBytes&)> change;  // applied to the package
    // Points at a local declared above, as signer does; both must outlive the table.
    const PackageBytes* signed_package;         // what the .sig was made of
    const SigningKey* signer;
    SignatureVerdict verdict;
    std::string said;  // part of the message
  };
  // The flips use XOR, so the byte is sure to differ whatever it held before. Adding one byte must
  // be reported as exactly 1 more. The last row fixes the precedence: when both the key and the
  // package are wrong, the key is what gets named.
  const std::vector<Case> cases = {
      {"the package as signed", [](PackageBytes&) {}, &package, &key, SignatureVerdict::kHolds,
       ""},
      {"a flipped byte in the header", [](PackageBytes& p) { p[3] ^= 0x01; }, &package, &key,
       SignatureVerdict::kChanged, "bytes 0 to"},
      {"a flipped bit in the last byte", [](PackageBytes& p) { p.back() ^= 0x80; }, &package,
       &key, SignatureVerdict::kChanged, "changed after it was signed"},
      {"cut short", [](PackageBytes& p) { p.resize(p.size() - 100); }, &package, &key,
       SignatureVerdict::kTruncated, "truncated"},
      {"cut to nothing", [](PackageBytes& p) { p.clear(); }, &package, &key,
       SignatureVerdict::kTruncated, "holds 0 of the"},
      {"bytes added", [](PackageBytes& p) { p.push_back(0); }, &package, &key,
       SignatureVerdict::kExtended, "1 bytes more"},
      {"another package's signature", [](PackageBytes&) {}, &other_package, &key,
       SignatureVerdict::kAnotherPackage, "another package"},
      {"another key's signature", [](PackageBytes&) {}, &package, &other_key,
       SignatureVerdict::kAnotherKey, "another key"},
      {"another key and another package", [](PackageBytes&) {}, &other_package, &other_key,
       SignatureVerdict::kAnotherKey, "another key"},
  };
  // Made from key, so each row signed by other_key has to fail whichever package it signed.
  const SigningKey verifier = PublicHalf(key);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const SignatureRecord record = Sign(*test.signed_package, *test.signer);
    // A fresh copy for each row keeps one row's change out of the next, and leaves the package
    // that was signed untouched.
    PackageBytes checked = package;
    test.change(checked);
    const tool::SignatureCheck check = tool::VerifyPackage(checked, record, verifier);
    EXPECT_EQ(check.verdict, test.verdict) << check.message;
    EXPECT_NE(check.message.find(test.said), std::string::npos) << check.message;
  }
}

// The records only explain a failure; the signature alone decides.
TEST(PackageSignatureTest, EditedRecordsNeverMakeASignatureHold) {
  const SigningKey key = NewKey();
  const SigningKey verifier = PublicHalf(key);
  const PackageBytes package = DemoLikePackage("one");
  PackageBytes changed = package;
  // Flips a single bit and keeps the length, so the two packages cannot be told apart by size.
  changed[200] ^= 0x10;
  // Each edit is applied to a new, valid record of package, so a refusal comes from that edit
  // alone and not from an earlier one.
  const std::vector<std::function<void(SignatureRecord&)>> edits = {
      [](SignatureRecord& r) { r.signature[10] ^= 1; },
      // Another key's signature of the changed bytes, claiming to be ours.
      [&](SignatureRecord& r) {
        // The whole record is replaced by one from a throwaway key, then only the fingerprint is
        // set back to that of key. The record now names the expected key, but the signature was
        // not made by it.
        r = Sign(changed, NewKey());
        r.key_sha256 = key.Fingerprint();
      },
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    SCOPED_TRACE(i);
    SignatureRecord record = Sign(package, key);
    edits[i](record);
    // Only kHolds is ruled out. Which failure gets named is left open here, because the edits
    // damage different parts of the record.
    EXPECT_NE(tool::VerifyPackage(package, record, verifier).verdict, SignatureVerdict::kHolds);
  }
  // The signature of the changed bytes, with the records of the original.
  SignatureRecord record = Sign(package, key);
  // The signature comes from the right key but covers other bytes, while the remaining fields
  // still describe package correctly. No field can explain the failure, so the verdict is kDamaged
  // rather than a changed package or another key.
  record.signature = Sign(changed, key).signature;
  EXPECT_EQ(tool::VerifyPackage(package, record, verifier).verdict, SignatureVerdict::kDamaged);
}

// The round trip is compared as text: formatting the parsed record must give the same characters
// again, so a field lost or altered in parsing shows up as a difference. After that, each edited
// text must be refused with a message.
TEST(PackageSignatureTest, RecordsReadBackAndAnythingElseIsRefused) {
  const SignatureRecord record = Sign(DemoLikePackage("one"), NewKey());
  const std::string text = tool::FormatSignatureRecord(record);
  SignatureRecord read;
  std::string error;
  ASSERT_TRUE(tool::ParseSignatureRecord(text, read, error)) << error;
  EXPECT_EQ(tool::FormatSignatureRecord(read), text);

  // The searched text must occur in the record: otherwise find gives npos and std::string::replace
  // throws, so a row that no longer matches the format fails instead of quietly parsing an
  // unedited record.
  const auto replace = [&](const std::string& from, const std::string& to) {
    std::string edited = text;
    edited.replace(edited.find(from), from.size(), to);
    return edited;
  };
  // Built from the record because the size depends on what BuildPackage produced; the rows below
  // swap the whole line.
  const std::string size_line = "package-size " + std::to_string(record.package_size);
  // The leading zero keeps the same value, as 5200 written 05200 would, and is still refused: a
  // number has one accepted spelling. The size out of range has 20 digits and exceeds
  // 18446744073709551615, the largest 64-bit unsigned value.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"", "empty"},
      {text.substr(0, text.size() - 1), "no final line feed"},
      {text + "extra 1\n", "a line after the signature"},
      {replace("qvapkg-signature 1", "qvapkg-signature 2"), "another format"},
      {replace("ed25519", "rsa"), "another algorithm"},
      {replace(size_line, "package-size 1"), "a size its blocks do not fit"},
      {replace(size_line, "package-size 0" + std::to_string(record.package_size)),
       "a leading zero"},
      {replace(size_line, "package-size 99999999999999999999"), "a size out of range"},
      {replace("key-sha256 ", "key-sha256 zz"), "a digest that is not hexadecimal"},
      {replace("signature ", "signature 00"), "a signature too long"},
      {replace("block-size", "blocksize"), "a misspelt field"},
      {std::string(20000, 'x'), "far too large"},
  };
  // The second string only labels the row in a failure report; the parser's own wording is not
  // compared with it.
  for (const auto& [edited, why] : bad) {
    SCOPED_TRACE(why);
    EXPECT_FALSE(tool::ParseSignatureRecord(edited, read, error));
    EXPECT_FALSE(error.empty());
  }
}

// Runs the tool's commands on real files. Each test starts with a valid package in the work folder
// and no signature or key, so a test that needs those makes them first with keygen and sign.
class SignatureCommandTest : public WorkFolderTest {
 protected:
  void SetUp() override {
    // The base class owns work_, so its SetUp has to run before the package path is built from it.
    WorkFolderTest::SetUp();
    package_ = work_ / "app.qvapkg";
    WriteFileBytes(package_, DemoLikePackage("one"));
  }

  ToolResult Run(std::vector<std::string> arguments) { return RunTool(arguments); }
  // Gives a path inside the work folder as a string, the form that tool arguments take.
  std::string P(const std::string& name) const { return (work_ / name).string(); }

  fs::path package_;
};

// The steps build on one another and their order matters: the keys made first serve all later
// commands, the successful verify and export need the whole package, and the refusals at the end
// need the package cut in half.
TEST_F(SignatureCommandTest, KeygenSignVerifyAsAUserRunsThem) {
  ToolResult result = Run({"keygen", P("k.pem")});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  struct stat info {};
  ASSERT_EQ(stat(P("k.pem").c_str(), &info), 0);
  // st_mode also carries the file type, so the mask keeps the permission bits alone. 0600 lets the
  // owner read and write and gives nobody else access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_TRUE(fs::is_regular_file(P("k.pub.pem")));

  // A second keygen replaces neither key.
  const std::string private_pem = ReadFileText(P("k.pem"));
  result = Run({"keygen", P("k.pem")});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("exists"), std::string::npos) << result.err;
  EXPECT_EQ(ReadFileText(P("k.pem")), private_pem);
  // The link's target does not exist, so a check that follows links would take the name as free,
  // and writing through it would create elsewhere.pem. The command must refuse, and the target
  // must still be absent afterwards.
  fs::create_symlink(P("elsewhere.pem"), P("link.pem"));
  EXPECT_EQ(Run({"keygen", P("link.pem")}).exit_status, 1);
  EXPECT_FALSE(fs::exists(P("elsewhere.pem")));

  result = Run({"sign", package_.string(), "--key", P("k.pem")});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  result = Run({"verify", package_.string(), "--pubkey", P("k.pub.pem")});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // The successful counterpart of the refused export below. It uses its own folder because that
  // later check needs "out" never to have been created.
  result = Run({"export", package_.string(), P("signed-out"), "--pubkey", P("k.pub.pem")});
  EXPECT_EQ(result.exit_status, 0) << result.err;

  // A second pair, unrelated to the one that signed. Its public half must fail with a message
  // about the key, although the package is still intact.
  ASSERT_EQ(Run({"keygen", P("other.pem")}).exit_status, 0);
  result = Run({"verify", package_.string(), "--pubkey", P("other.pub.pem")});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("another key"), std::string::npos) << result.err;

  // Cuts the package but leaves its .sig file alone, so the signature still describes the full
  // size. The file stays cut for all the commands that follow.
  PackageBytes bytes = ReadFileBytes(package_);
  bytes.resize(bytes.size() / 2);
  WriteFileBytes(package_, bytes);
  result = Run({"verify", package_.string(), "--pubkey", P("k.pub.pem")});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("truncated"), std::string::npos) << result.err;

  // The private key is no public key, and export and serve refuse too.
  EXPECT_EQ(Run({"verify", package_.string(), "--pubkey", P("k.pem")}).exit_status, 1);
  result = Run({"export", package_.string(), P("out"), "--pubkey", P("k.pub.pem")});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("truncated"), std::string::npos) << result.err;
  // The refusal must come before any output: not even the target folder may exist.
  EXPECT_FALSE(fs::exists(P("out")));
  result = Run({"serve", package_.string(), "--port", "0", "--data-dir", P("data"),
                "--pubkey", P("k.pub.pem")});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("truncated"), std::string::npos) << result.err;
}

// A private key that others can reach is refused, as ssh refuses one, unless
// --allow-shared-key asks for it; then sign warns and signs.
TEST_F(SignatureCommandTest, SignRefusesAKeyOthersCanRead) {
  ASSERT_EQ(Run({"keygen", P("k.pem")}).exit_status, 0);
  struct Case {
    mode_t mode;
    bool allow_shared_key;
    int exit_status;
    const char* said;  // in the error output; nullptr: nothing
  };
  // Read or write access for either the group or everyone is enough for a refusal: 0640 gives the
  // group read access, 0620 only write access. 0400 passes, since signing needs no more than
  // reading. The last two rows show that the option turns the refusal into a warning, and that it
  // adds no warning when the key is private anyway.
  const Case cases[] = {
      {0600, false, 0, nullptr},
      {0400, false, 0, nullptr},
      {0640, false, 1, "permissions 0640: its group can reach it"},
      {0644, false, 1, "permissions 0644: its group and everyone can reach it"},
      {0604, false, 1, "permissions 0604: everyone can reach it"},
      {0620, false, 1, "permissions 0620: its group can reach it"},
      {0644, true, 0, "warning: "},
      {0600, true, 0, nullptr},
  };
  for (const Case& test : cases) {
    // Prints the mode in octal, as the table writes it; 0644 would otherwise appear as 420.
    SCOPED_TRACE(::testing::Message() << std::oct << test.mode
                                    << (test.allow_shared_key ? " --allow-shared-key" : ""));
    // Clears the signature left by an earlier row, so the existence check below speaks for this
    // run only. Removing a file that is not there is no error.
    fs::remove(P("app.qvapkg.sig"));
    // chmod sets the mode exactly, unaffected by the umask, which would mask bits off if the file
    // were created with that mode.
    ASSERT_EQ(chmod(P("k.pem").c_str(), test.mode), 0);
    std::vector<std::string> arguments = {"sign", package_.string(), "--key", P("k.pem")};
    if (test.allow_shared_key) arguments.push_back("--allow-shared-key");
    const ToolResult result = Run(arguments);
    EXPECT_EQ(result.exit_status, test.exit_status) << result.err;
    // A signature file must appear exactly when the command succeeds; a refusal leaves none
    // behind.
    EXPECT_EQ(fs::exists(P("app.qvapkg.sig")), test.exit_status == 0);
    if (test.said == nullptr) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(test.said), std::string::npos) << result.err;
    }
    // A refusal has to name the option that overrides it, so that the user learns the way out from
    // the message.
    if (test.exit_status != 0) {
      EXPECT_NE(result.err.find("--allow-shared-key"), std::string::npos) << result.err;
    }
  }
}

// Covers both sides of overwriting: a file at the .sig path that is not a signature record is kept
// and the command fails, while an earlier signature is replaced.
TEST_F(SignatureCommandTest, SignReplacesOnlyItsOwnSignatures) {
  ASSERT_EQ(Run({"keygen", P("k.pem")}).exit_status, 0);
  const fs::path sig = P("app.qvapkg.sig");
  WriteFileBytes(sig, {'m', 'i', 'n', 'e', '\n'});
  ToolResult result = Run({"sign", package_.string(), "--key", P("k.pem")});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(ReadFileText(sig), "mine\n");

  // The foreign file has to go first, or this sign would be refused as well.
  fs::remove(sig);
  ASSERT_EQ(Run({"sign", package_.string(), "--key", P("k.pem")}).exit_status, 0);
  const std::string first = ReadFileText(sig);
  // The package must change between the two runs. Ed25519 signatures are deterministic, so signing
  // the same bytes again could yield the same text and would not show that the file was rewritten.
  WriteFileBytes(package_, DemoLikePackage("changed"));
  ASSERT_EQ(Run({"sign", package_.string(), "--key", P("k.pem")}).exit_status, 0);
  EXPECT_NE(ReadFileText(sig), first);
  // A different text alone would not prove much; this shows that the new signature belongs to the
  // package now on disk.
  EXPECT_EQ(Run({"verify", package_.string(), "--pubkey", P("k.pub.pem")}).exit_status, 0);

  // A file that is not a package is not signed.
  WriteFileBytes(P("notes.txt"), {'h', 'i'});
  result = Run({"sign", P("notes.txt"), "--key", P("k.pem")});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_FALSE(fs::exists(P("notes.txt.sig")));
}

// serve --pubkey installs what it checked: a package swapped on disk after
// the check (here, another package signed by the same key) never reaches
// the package folder in its place.
TEST_F(SignatureCommandTest, ServeInstallsTheBytesThatWereChecked) {
  ASSERT_EQ(Run({"keygen", P("k.pem")}).exit_status, 0);
  ASSERT_EQ(Run({"sign", package_.string(), "--key", P("k.pem")}).exit_status, 0);
  // Taken before the swap, as the content expected in the package folder at the end.
  const PackageBytes checked_bytes = ReadFileBytes(package_);

  tool::CheckedPackage package;
  std::string error;
  ASSERT_EQ(tool::ReadCheckedPackage(package_.string(), P("k.pub.pem"), package, error),
            tool::PackageCheck::kTaken)
      << error;
  // The swapped package is signed again, so the pair on disk is valid in itself. Reading it a
  // second time would pass the check, and only the byte comparison at the end can tell the two
  // apart.
  WriteFileBytes(package_, DemoLikePackage("swapped after the check"));
  ASSERT_EQ(Run({"sign", package_.string(), "--key", P("k.pem")}).exit_status, 0);

  tool::PackageFolder folder;
  ASSERT_TRUE(folder.Open(P("data"), error)) << error;
  std::string key;
  // Install is given the bytes held in memory, not a path, and sets key to the name under which
  // the package lies in the folder.
  ASSERT_TRUE(folder.Install(package.bytes, "app", key, error)) << error;
  EXPECT_EQ(ReadFileBytes(folder.directory() / key), checked_bytes);
}

// Calls the reading and checking function directly, so the exact PackageCheck value can be tested,
// which an exit status of 1 does not reveal.
TEST_F(SignatureCommandTest, ACheckedPackageIsAPackageWhoseSignatureHolds) {
  ASSERT_EQ(Run({"keygen", P("k.pem")}).exit_status, 0);
  ASSERT_EQ(Run({"sign", package_.string(), "--key", P("k.pem")}).exit_status, 0);
  WriteFileBytes(P("unsigned.qvapkg"), DemoLikePackage("unsigned"));
  // This file has no .sig either, yet the row that checks it expects kNotAPackage and not
  // kNotSigned: the package format is judged before the signature is looked for.
  WriteFileBytes(P("notes.qvapkg"), {'h', 'i'});
  const struct {
    const char* what;
    std::string file;
    std::string pubkey;
    tool::PackageCheck check;
    const char* said;  // part of the error; null when the package is taken
  } cases[] = {
      {"signed, checked", package_.string(), P("k.pub.pem"), tool::PackageCheck::kTaken,
       nullptr},
      {"unsigned, not checked", P("unsigned.qvapkg"), "", tool::PackageCheck::kTaken, nullptr},
      {"unsigned, checked", P("unsigned.qvapkg"), P("k.pub.pem"),
       tool::PackageCheck::kNotSigned,
       "unsigned.qvapkg.sig\": no such signature file; sign the package"},
      {"no package", P("notes.qvapkg"), "", tool::PackageCheck::kNotAPackage,
       "notes.qvapkg: the file holds 2 bytes, fewer than the 18"},
      {"no package, checked", P("notes.qvapkg"), P("k.pub.pem"),
       tool::PackageCheck::kNotAPackage,
       "notes.qvapkg: the file holds 2 bytes, fewer than the 18"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    tool::CheckedPackage package;
    std::string error;
    const tool::PackageCheck check =
        tool::ReadCheckedPackage(test.file, test.pubkey, package, error);
    EXPECT_EQ(check, test.check) << error;
    // A taken package must carry the file's exact bytes and a filled index, since callers go on
    // with these instead of reading the file again.
    if (check == tool::PackageCheck::kTaken) {
      EXPECT_EQ(package.bytes, ReadFileBytes(test.file));
      EXPECT_FALSE(package.index.entries.empty());
    } else {
      EXPECT_NE(error.find(test.said), std::string::npos) << error;
    }
  }
}

// export and serve read and check a package file the same way, so each
// refuses what the other does, with the same message.
TEST_F(SignatureCommandTest, ExportAndServeRefuseTheSamePackages) {
  ASSERT_EQ(Run({"keygen", P("k.pem")}).exit_status, 0);
  WriteFileBytes(P("unsigned.qvapkg"), DemoLikePackage("unsigned"));
  WriteFileBytes(P("notes.qvapkg"), {'h', 'i'});
  // Each row is run through both commands, and said must occur in both error outputs.
  const struct {
    const char* what;
    std::string file;
    std::string pubkey;
    const char* said;  // part of both errors
    bool signature;    // a signature that does not hold: export says so
  } cases[] = {
      {"unsigned, checked", P("unsigned.qvapkg"), P("k.pub.pem"),
       "unsigned.qvapkg.sig\": no such signature file; sign the package", true},
      {"no package", P("notes.qvapkg"), "", "the file holds 2 bytes, fewer than the 18", false},
      {"no package, checked", P("notes.qvapkg"), P("k.pub.pem"),
       "the file holds 2 bytes, fewer than the 18", false},
      {"missing", P("missing.qvapkg"), "", "missing.qvapkg", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    // Stays empty when a row has no key, so the same insertion below either adds the option with
    // its value or adds nothing.
    std::vector<std::string> pubkey;
    if (!test.pubkey.empty()) pubkey = {"--pubkey", test.pubkey};
    std::vector<std::string> export_arguments = {"export", test.file, P("out")};
    export_arguments.insert(export_arguments.end(), pubkey.begin(), pubkey.end());
    std::vector<std::string> serve_arguments = {"serve", test.file, "--port", "0",
                                                "--data-dir", P("data")};
    serve_arguments.insert(serve_arguments.end(), pubkey.begin(), pubkey.end());
    const ToolResult exported = Run(export_arguments);
    const ToolResult served = Run(serve_arguments);
    EXPECT_EQ(exported.exit_status, 1);
    EXPECT_EQ(served.exit_status, 1);
    EXPECT_NE(exported.err.find(test.said), std::string::npos) << exported.err;
    EXPECT_NE(served.err.find(test.said), std::string::npos) << served.err;
    // Compares two truths, so the phrase must be present for a signature that fails and absent for
    // any other refusal.
    EXPECT_EQ(exported.err.find("; nothing exported") != std::string::npos, test.signature)
        << exported.err;
    // All rows share this output folder, which works because no row may create it.
    EXPECT_FALSE(fs::exists(P("out")));
  }
}

}  // namespace
}  // namespace qvapkg::testing
