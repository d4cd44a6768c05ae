// qvapkg sign FILE --key KEY.pem [--allow-shared-key]
// qvapkg verify FILE --pubkey PUB.pem [--signature SIG]
// qvapkg keygen [KEY.pem] [--pubkey PUB.pem]
#include <iostream>
#include <memory>
#include <system_error>

#include "commands/commands.h"
#include "commands/path_option.h"
#include "package_io/package_index_reader.h"
#include "platform/file_readers.h"
#include "platform/new_file.h"
#include "platform/path_bytes.h"
#include "signature/package_signature.h"
#include "signature/signing_key.h"
#include "util/package_file.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;
namespace {

using KeyFileReader = bool (*)(const fs::path& file, SigningKey& key, std::string& error);

// Reads the key and the package that sign and verify work on; false after
// saying on standard error why one of them cannot be read.
bool ReadKeyAndPackage(std::string_view command, const fs::path& key_file,
                       KeyFileReader read_key, const fs::path& package, SigningKey& key,
                       std::vector<std::uint8_t>& bytes) {
  // The key comes first and a failure there skips the package, so error describes the one read
  // that failed.
  std::string error;
  if (read_key(key_file, key, error) && ReadPackageFile(package, bytes, error)) return true;
  std::cerr << "qvapkg " << command << ": " << error << "\n";
  return false;
}

// allow_shared_key starts as false, so a key that others can read is refused by default.
struct SignOptions {
  fs::path file;
  fs::path key;
  bool allow_shared_key = false;
};

// A private key that others can read lets them sign as its owner; like ssh,
// sign refuses such a key unless told otherwise.  False after saying why.
bool CheckKeyIsPrivate(const SignOptions& options) {
  // There are three outcomes: readers that cannot be determined refuse the key, an empty others
  // accepts it, and a non-empty one leaves the choice to allow_shared_key. The flag is looked at
  // last, so it does not help when the readers are unknown.
  std::string others;
  std::string reason;
  const std::string name = "\"" + PathBytes(options.key) + "\"";
  if (!OtherReaders(options.key, others, reason)) {
    std::cerr << "qvapkg sign: " << name << ": cannot read who may read the key: " << reason
              << "\n";
    return false;
  }
  if (others.empty()) return true;
  if (options.allow_shared_key) {
    std::cerr << "qvapkg sign: warning: " << name << ": the private key is not private ("
              << others << "); signing with it as --allow-shared-key asks\n";
    return true;
  }
  std::cerr << "qvapkg sign: " << name << ": the private key is not private (" << others
            << "), and whoever can read it can sign packages as you; make it readable by you "
               "only (chmod 600 on POSIX), or pass --allow-shared-key to sign with it anyway\n";
  return false;
}

// Every check comes before the signature is made, and the output file is touched last, so a
// refusal leaves an earlier signature file as it was.
int RunSign(const SignOptions& options) {
  SigningKey key;
  std::vector<std::uint8_t> bytes;
  if (!ReadKeyAndPackage("sign", options.key, ReadPrivateKeyFile, options.file, key, bytes) ||
      !CheckKeyIsPrivate(options)) {
    return 1;
  }
  // Only the package markers decide here; other problems that the index may list do not stop the
  // signing. The message takes the first problem, so failed markers must come with at least one
  // entry in problems.
  const PackageIndex index = ReadPackageIndex(bytes.data(), bytes.size());
  if (!index.markers_ok()) {
    std::cerr << "qvapkg sign: " << NativePathText(options.file) << ": not a package: "
              << index.problems.front().message << "\n";
    return 1;
  }
  std::string error;
  const fs::path output = SignatureFileFor(options.file);
  // Only a signature of ours is replaced; anything else at that name is the
  // user's.
  std::error_code ec;
  // symlink_status looks at the name itself and does not follow a link, so a link whose target is
  // gone also counts as existing.
  if (fs::exists(fs::symlink_status(output, ec))) {
    SignatureRecord old;
    // A link is refused even when it leads to a valid signature file. The record read into old is
    // not used further; that it could be read is the whole test.
    if (fs::is_symlink(fs::symlink_status(output, ec)) ||
        !ReadSignatureFile(output, old, error)) {
      std::cerr << "qvapkg sign: \"" << PathBytes(output)
                << "\" exists and is not a signature made by qvapkg; move it away first\n";
      return 1;
    }
  }
  SignatureRecord record;
  // Signs the same bytes in memory that the index was read from, without reading the file again.
  // The file is replaced only if signing succeeded, and either failure leaves its reason in error.
  if (!SignPackage(bytes, key, record, error) ||
      !ReplaceWithNewFile(output, FormatSignatureRecord(record), error)) {
    std::cerr << "qvapkg sign: " << error << "\n";
    return 1;
  }
  // The key is shown by the first 16 hex digits of its SHA-256, which stand for 8 bytes; verify
  // prints the same digits, so the two outputs can be compared.
  std::cout << "Signed " << NativePathText(options.file) << " (" << bytes.size() << " bytes, SHA-256 "
            << HexOf(record.package_sha256) << ") with the key "
            << HexOf(record.key_sha256).substr(0, 16) << "...: wrote " << PathBytes(output)
            << "\n";
  return 0;
}

struct VerifyOptions {
  fs::path file;
  fs::path pubkey;
  fs::path signature;
};

// A signature that does not hold and a file that cannot be read both give 1, so a script must read
// standard error to tell them apart.
int RunVerify(const VerifyOptions& options) {
  SigningKey key;
  std::vector<std::uint8_t> bytes;
  if (!ReadKeyAndPackage("verify", options.pubkey, ReadPublicKeyFile, options.file, key,
                         bytes)) {
    return 1;
  }
  std::string error;
  // The default name comes from the same SignatureFileFor that sign writes to, so the pair works
  // without --signature.
  const fs::path signature_file =
      options.signature.empty() ? SignatureFileFor(options.file) : options.signature;
  SignatureRecord record;
  if (!ReadSignatureFile(signature_file, record, error)) {
    std::cerr << "qvapkg verify: " << error << "\n";
    return 1;
  }
  // The key to check against is the one from --pubkey, passed beside the record, so the user's
  // choice of key takes part in the verdict.
  const SignatureCheck check = VerifyPackage(bytes, record, key);
  if (check.verdict != SignatureVerdict::kHolds) {
    std::cerr << "qvapkg verify: " << NativePathText(options.file) << ": the signature in "
              << PathBytes(signature_file) << " does not hold: " << check.message << "\n";
    return 1;
  }
  std::cout << NativePathText(options.file) << ": the signature holds (key "
            << HexOf(record.key_sha256).substr(0, 16) << "...)\n";
  return 0;
}

// Used both as the initial value of the option and as the default in the help text, which keeps
// the two the same.
constexpr const char* kDefaultKeyFile = "qvapkg-signing.pem";

struct KeygenOptions {
  fs::path key = kDefaultKeyFile;
  fs::path pubkey;  // default: the key's name with .pub before .pem
};

// Beside the key, in the folder as it was given.
fs::path DefaultPublicKeyFile(const fs::path& key) {
  // Only a final .pem is dropped before the new ending is added: "keys/app.pem" gives
  // "keys/app.pub.pem", while "keys/app.key" gives "keys/app.key.pub.pem".
  fs::path name = key.filename();
  if (name.extension() == ".pem") name.replace_extension();
  name += ".pub.pem";
  return key.parent_path() / name;
}

// Names are settled and checked first, then the pair is made in memory, and only then are files
// created, so a failure to generate leaves nothing on disk.
int RunKeygen(const KeygenOptions& options) {
  const fs::path& private_file = options.key;
  const fs::path public_file =
      options.pubkey.empty() ? DefaultPublicKeyFile(private_file) : options.pubkey;
  std::error_code ec;
  // Made absolute so that a relative name and the full name of the same file compare equal. The
  // exception passes through the parse to main, which reports a wrong command line with status 2.
  if (fs::absolute(private_file, ec) == fs::absolute(public_file, ec)) {
    throw CLI::ValidationError("the private and the public key need two names");
  }
  // Both names are checked before either file is written, so an existing public key does not cost
  // a new private one. A link counts as existing even without its target.
  for (const fs::path& file : {private_file, public_file}) {
    if (fs::exists(fs::symlink_status(file, ec))) {
      std::cerr << "qvapkg keygen: \"" << PathBytes(file)
                << "\" exists; keygen never replaces a key, pick another name\n";
      return 1;
    }
  }
  std::string error;
  SigningKey key;
  std::string private_pem;
  std::string public_pem;
  if (!SigningKey::Generate(key, error) || !key.PrivatePem(private_pem, error) ||
      !key.PublicPem(public_pem, error)) {
    std::cerr << "qvapkg keygen: " << error << "\n";
    return 1;
  }
  // Reports through the error captured by reference. The earlier check cannot rule out a file
  // created since then, so kExists is handled again here.
  const auto create = [&](const fs::path& file, const std::string& pem, FileAccess access) {
    switch (CreateNewFile(file, pem, access, error)) {
      case NewFileResult::kCreated:
        return true;
      case NewFileResult::kExists:
        error = "\"" + PathBytes(file) + "\" appeared meanwhile; keygen never replaces a key";
        return false;
      case NewFileResult::kFailed:
        return false;
    }
    // Reached only by a value that none of the cases names.
    return false;
  };
  // The private key is written first; if this fails, no public key has been created that would
  // need removing.
  if (!create(private_file, private_pem, FileAccess::kOwnerOnly)) {
    std::cerr << "qvapkg keygen: " << error << "\n";
    return 1;
  }
  if (!create(public_file, public_pem, FileAccess::kShared)) {
    // Passing ec keeps a failed removal from throwing, so the reason the public key could not be
    // written is still reported.
    fs::remove(private_file, ec);  // ours, and useless without its pair
    std::cerr << "qvapkg keygen: " << error << "\n";
    return 1;
  }
  std::cout << "Wrote the private key " << PathBytes(private_file)
            << " (readable by you only; keep it secret) and the public key "
            << PathBytes(public_file) << " (key " << HexOf(key.Fingerprint()).substr(0, 16)
            << "...)\n";
  return 0;
}

}  // namespace

void AddSignCommand(CLI::App& app, int& exit_status) {
  auto options = std::make_shared<SignOptions>();
  CLI::App* command = app.add_subcommand(
      "sign", "Signs the package FILE with an Ed25519 private key into FILE.sig");
  AddPathOption(*command, "FILE", options->file, "Package file")->required();
  AddPathOption(*command, "--key", options->key, "Private key (PEM), as made by qvapkg keygen")
      ->required();
  command->add_flag("--allow-shared-key", options->allow_shared_key,
                    "Sign with a private key that others than you can read (warns)");
  // The callback shares ownership of the options, which the path options and the flag write to by
  // reference during the parse.
  command->callback([options, &exit_status] { exit_status = RunSign(*options); });
}

void AddVerifyCommand(CLI::App& app, int& exit_status) {
  auto options = std::make_shared<VerifyOptions>();
  CLI::App* command = app.add_subcommand(
      "verify", "Exits with 0 only when FILE.sig is a signature of FILE by the public key");
  AddPathOption(*command, "FILE", options->file, "Package file")->required();
  AddPathOption(*command, "--pubkey", options->pubkey, "Public key (PEM)")->required();
  AddPathOption(*command, "--signature", options->signature, "Signature file (default: FILE.sig)");
  command->callback([options, &exit_status] { exit_status = RunVerify(*options); });
}

void AddKeygenCommand(CLI::App& app, int& exit_status) {
  auto options = std::make_shared<KeygenOptions>();
  CLI::App* command = app.add_subcommand(
      "keygen", "Makes an Ed25519 key pair for signing packages; replaces no file");
  // default_str sets only the text shown in the help; the value used when KEY is absent is the
  // initializer in KeygenOptions.
  AddPathOption(*command, "KEY", options->key, "Private key file to write, readable by you only")
      ->default_str(kDefaultKeyFile);
  AddPathOption(*command, "--pubkey", options->pubkey,
                "Public key file to write (default: KEY with .pub.pem for .pem)");
  command->callback([options, &exit_status] { exit_status = RunKeygen(*options); });
}

}  // namespace qvapkg::tool
