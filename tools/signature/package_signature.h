// Signatures of package files: Ed25519 over the package's bytes, kept in a
// text file beside the package (FILE.sig) so that the package format stays
// as it is.  Besides the signature the file records what was signed (the
// size, the SHA-256 of the whole package and of each of at most 64 blocks)
// and which key signed it (the SHA-256 of the raw public key).  Only the
// signature decides whether a package is accepted; the records serve to say
// why one is not: another key, a truncated or changed package, or another
// package altogether.
//
// The file, lines ending in "\n", in this order:
//   qvapkg-signature 1
//   algorithm ed25519
//   package-size N
//   package-sha256 HEX
//   key-sha256 HEX
//   block-size B          B = max(64, ceil(N / 64))
//   block-sha256 HEX      once per block of B bytes, the last one shorter
//   signature HEX         the 64-byte Ed25519 signature
#ifndef QVAPKG_TOOLS_SIGNATURE_PACKAGE_SIGNATURE_H_
#define QVAPKG_TOOLS_SIGNATURE_PACKAGE_SIGNATURE_H_

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "signature/sha256_digest.h"
#include "signature/signing_key.h"

namespace qvapkg::tool {

struct SignatureRecord {
  std::uint64_t package_size = 0;
  Sha256 package_sha256{};
  Sha256 key_sha256{};
  std::uint64_t block_size = 0;
  std::vector<Sha256> block_sha256;
  std::array<std::uint8_t, 64> signature{};
};

// The .sig file of a package: FILE.sig.
std::filesystem::path SignatureFileFor(const std::filesystem::path& package);

std::string FormatSignatureRecord(const SignatureRecord& record);
// False, with the line at fault, for anything but the layout above.
bool ParseSignatureRecord(std::string_view text, SignatureRecord& record,
                          std::string& error);

// Reads and parses a .sig file; the errors name the file.
bool ReadSignatureFile(const std::filesystem::path& file, SignatureRecord& record,
                       std::string& error);

bool SignPackage(std::span<const std::uint8_t> package, const SigningKey& key,
                 SignatureRecord& record, std::string& error);

enum class SignatureVerdict {
  kHolds,
  kAnotherKey,      // signed with a key other than the one given
  kTruncated,       // the package is a prefix of the one signed
  kExtended,        // the signed package with bytes added at its end
  kChanged,         // same size, some blocks differ (a flipped byte)
  kAnotherPackage,  // the signature belongs to a different package
  kDamaged,         // the records match but the signature does not hold
};

struct SignatureCheck {
  SignatureVerdict verdict = SignatureVerdict::kHolds;
  std::string message;  // one sentence for a person; empty when it holds
};

SignatureCheck VerifyPackage(std::span<const std::uint8_t> package,
                             const SignatureRecord& record, const SigningKey& key);

// What serve and export do with --pubkey: reads the package's .sig file and
// the public key, checks them against the package's bytes as already read
// (so that what is checked is what is used), and says in error (naming the
// files) why the signature does not hold.
bool PackageSignatureHolds(const std::filesystem::path& package,
                           std::span<const std::uint8_t> bytes,
                           const std::filesystem::path& public_key_file, std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SIGNATURE_PACKAGE_SIGNATURE_H_
