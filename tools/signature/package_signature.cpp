/*
 * Signs package bytes, writes and reads the text record of a signature, and checks a package
 * against it. SignPackage fills a SignatureRecord that FormatSignatureRecord turns into text; on
 * the way back ReadSignatureFile loads the text and ParseSignatureRecord accepts only that exact
 * layout. VerifyPackage lets the signature and the whole-package digest decide, and compares block
 * digests only to explain a failure. PackageSignatureHolds chains these steps for a package on
 * disk and stops at the first that fails.
 */
#include "signature/package_signature.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <system_error>

#include "platform/path_bytes.h"
#include "signature/openssl_error.h"
#include "signature/small_file.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFirstLine = "qvapkg-signature 1";
constexpr std::uint64_t kMaxBlocks = 64;
constexpr std::uint64_t kMinBlockSize = 64;
// 64 block lines and the rest stay well below this.
constexpr std::size_t kMaxRecordSize = 16 * 1024;

// Rounding up keeps the number of blocks at 64 or fewer: 6400 bytes give 100-byte blocks, 64 of
// them, and 6401 bytes give 101-byte blocks. Small packages get the minimum, so 200 bytes make
// three blocks of 64 and one of 8.
std::uint64_t BlockSizeFor(std::uint64_t package_size) {
  return std::max(kMinBlockSize, (package_size + kMaxBlocks - 1) / kMaxBlocks);
}

// Lets MdCtx free the context on every way out of a function, the failing ones included.
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// The package's bytes for OpenSSL, which wants a pointer to something even
// when the package is empty.
const std::uint8_t* SignedBytes(std::span<const std::uint8_t> package) {
  static const std::uint8_t kNothing = 0;
  return package.empty() ? &kNothing : package.data();
}

std::vector<Sha256> BlockDigests(std::span<const std::uint8_t> package,
                                 std::uint64_t block_size, std::uint64_t signed_size) {
  std::vector<Sha256> digests;
  for (std::uint64_t start = 0; start < signed_size; start += block_size) {
    const std::uint64_t end = std::min(start + block_size, signed_size);
    // A block that the package no longer holds whole gets no digest, so a cut block does not count
    // as a changed one. With 200 bytes signed in blocks of 64 and 150 present, only the blocks at
    // 0 and 64 are hashed.
    if (end > package.size()) break;
    digests.push_back(Sha256Of(package.data() + start, static_cast<std::size_t>(end - start)));
  }
  return digests;
}

bool ParseNumber(std::string_view text, std::uint64_t& value) {
  // Nineteen digits always fit in 64 bits, with room left for the rounding sums made from the
  // value. Refusing leading zeros leaves one spelling per number: "0" passes, "007" does not.
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// For messages only; comparisons use the whole digest.
std::string Short(const Sha256& digest) { return HexOf(digest).substr(0, 16); }

}  // namespace

fs::path SignatureFileFor(const fs::path& package) {
  fs::path file = package;
  // Appends to the whole name instead of replacing its extension: "app.qva" becomes "app.qva.sig".
  file += ".sig";
  return file;
}

// The order and names of these lines must stay in step with the field calls in
// ParseSignatureRecord, which accepts no other order.
std::string FormatSignatureRecord(const SignatureRecord& record) {
  std::string text;
  text += std::string(kFirstLine) + "\n";
  text += "algorithm ed25519\n";
  text += "package-size " + std::to_string(record.package_size) + "\n";
  text += "package-sha256 " + HexOf(record.package_sha256) + "\n";
  text += "key-sha256 " + HexOf(record.key_sha256) + "\n";
  text += "block-size " + std::to_string(record.block_size) + "\n";
  for (const Sha256& block : record.block_sha256) text += "block-sha256 " + HexOf(block) + "\n";
  text += "signature " + HexOf(record.signature.data(), record.signature.size()) + "\n";
  return text;
}

bool ParseSignatureRecord(std::string_view text, SignatureRecord& record, std::string& error) {
  if (text.size() > kMaxRecordSize) {
    error = "too large for a signature file";
    return false;
  }
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A record cut off within a line is refused here. Carriage returns are not stripped, so a file
    // with "\r\n" line ends fails the comparison with the first line.
    if (end == std::string_view::npos) {
      error = "the last line does not end in a line feed";
      return false;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  std::size_t at = 0;
  // The value of the next line, which must start with name and a space.
  const auto field = [&](std::string_view name, std::string_view& value) {
    if (at >= lines.size()) {
      error = "it ends before its \"" + std::string(name) + "\" line";
      return false;
    }
    // Once at has moved on, it is the one-based number of the line just taken, which the messages
    // here and in bad rely on: reading lines[1] leaves 2.
    const std::string_view line = lines[at++];
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ' ') {
      error = "line " + std::to_string(at) + " should begin with \"" + std::string(name) + " \"";
      return false;
    }
    value = line.substr(name.size() + 1);
    return true;
  };
  const auto bad = [&](std::string_view what) {
    error = "line " + std::to_string(at) + ": " + std::string(what);
    return false;
  };
  if (lines.empty() || lines[0] != kFirstLine) {
    error = "it does not begin with \"" + std::string(kFirstLine) + "\"";
    return false;
  }
  at = 1;
  std::string_view value;
  // Parsing fills a local record, so the caller's record keeps its old value when any line is
  // refused.
  SignatureRecord parsed;
  if (!field("algorithm", value)) return false;
  if (value != "ed25519") return bad("the only algorithm is ed25519");
  if (!field("package-size", value)) return false;
  if (!ParseNumber(value, parsed.package_size)) return bad("not a size");
  if (!field("package-sha256", value)) return false;
  if (!ParseHex(value, parsed.package_sha256.data(), 32)) return bad("not a SHA-256");
  if (!field("key-sha256", value)) return false;
  if (!ParseHex(value, parsed.key_sha256.data(), 32)) return bad("not a SHA-256");
  if (!field("block-size", value)) return false;
  // The block size must be the derived one, which is at least 64; this keeps the division below
  // from dividing by zero and the block count within 64.
  if (!ParseNumber(value, parsed.block_size) ||
      parsed.block_size != BlockSizeFor(parsed.package_size)) {
    return bad("not the block size of a package of that size");
  }
  // A package size of 0 gives (0 + 63) / 64 = 0, so the signature line follows the block size
  // directly.
  const std::uint64_t blocks = (parsed.package_size + parsed.block_size - 1) / parsed.block_size;
  for (std::uint64_t i = 0; i < blocks; ++i) {
    if (!field("block-sha256", value)) return false;
    Sha256 digest;
    if (!ParseHex(value, digest.data(), 32)) return bad("not a SHA-256");
    parsed.block_sha256.push_back(digest);
  }
  if (!field("signature", value)) return false;
  if (!ParseHex(value, parsed.signature.data(), parsed.signature.size())) {
    return bad("not a 64-byte signature in hexadecimal");
  }
  if (at != lines.size()) {
    error = "line " + std::to_string(at + 1) + ": nothing may follow the signature";
    return false;
  }
  record = std::move(parsed);
  return true;
}

bool SignPackage(std::span<const std::uint8_t> package, const SigningKey& key,
                 SignatureRecord& record, std::string& error) {
  const std::uint8_t* data = SignedBytes(package);
  MdCtx ctx(EVP_MD_CTX_new());
  std::size_t size = record.signature.size();
  // Ed25519 does its own hashing, so no digest is named, and it takes the message in a single
  // call. size goes in as the room available and comes back as the length written.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), record.signature.data(), &size, data, package.size()) != 1 ||
      size != record.signature.size()) {
    error = "cannot sign: " + OpenSslError();
    return false;
  }
  record.package_size = package.size();
  record.package_sha256 = Sha256Of(package.data(), package.size());
  record.key_sha256 = key.Fingerprint();
  record.block_size = BlockSizeFor(package.size());
  // The record's own size is passed as the signed size, so the blocks cover the package to its
  // end.
  record.block_sha256 = BlockDigests(package, record.block_size, package.size());
  return true;
}

// The record must come from ParseSignatureRecord or SignPackage: the block comparison relies on a
// block size above zero and on one digest per block.
SignatureCheck VerifyPackage(std::span<const std::uint8_t> package,
                             const SignatureRecord& record, const SigningKey& key) {
  const Sha256 fingerprint = key.Fingerprint();
  // Compared first, because with the wrong key the signature would fail whatever the bytes are,
  // and the message would blame the package.
  if (fingerprint != record.key_sha256) {
    return {SignatureVerdict::kAnotherKey,
            "signed with another key (public key SHA-256 " + Short(record.key_sha256) +
                "...), not with the one given (" + Short(fingerprint) + "...)"};
  }
  const std::uint8_t* data = SignedBytes(package);
  MdCtx ctx(EVP_MD_CTX_new());
  const bool holds =
      ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
      EVP_DigestVerify(ctx.get(), record.signature.data(), record.signature.size(), data,
                       package.size()) == 1;
  // A failed check leaves its reason in OpenSSL's queue, where a later OpenSslError on this thread
  // would report it as its own.
  ERR_clear_error();
  const Sha256 digest = Sha256Of(package.data(), package.size());
  const bool same_bytes = package.size() == record.package_size && digest == record.package_sha256;
  if (holds && same_bytes) return {};
  // Just one of the two is true here: either the bytes match the records but the signature fails,
  // or the signature holds but the recorded size or digest is wrong.
  if (same_bytes || holds) {
    return {SignatureVerdict::kDamaged,
            "the signature file is damaged: its records and its signature disagree"};
  }

  // The recorded blocks tell a package cut short or changed in place from
  // one that was never signed with this file.
  const std::vector<Sha256> blocks =
      BlockDigests(package, record.block_size, record.package_size);
  std::size_t differing = 0;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i] == record.block_sha256[i]) continue;
    // first is set at the first difference only, last at each one. If blocks 2 and 5 differ, the
    // range reported runs from 2 to 5 and takes in the equal blocks between.
    if (differing++ == 0) first = i;
    last = i;
  }
  const std::string sizes = std::to_string(package.size()) + " of the " +
                            std::to_string(record.package_size) + " bytes signed";
  if (differing == 0 && package.size() < record.package_size) {
    return {SignatureVerdict::kTruncated, "the package is truncated: it holds " + sizes};
  }
  // Hashing stops at the recorded size, so added bytes leave the block digests as they were.
  if (differing == 0 && package.size() > record.package_size) {
    return {SignatureVerdict::kExtended,
            "the package has " + std::to_string(package.size() - record.package_size) +
                " bytes more than the " + std::to_string(record.package_size) +
                " bytes signed, added at its end"};
  }
  // Up to half the blocks may differ for the package to count as changed: of 4 blocks, 2 differing
  // still do, while 3 make it another package.
  if (package.size() == record.package_size && differing * 2 <= blocks.size()) {
    const std::uint64_t from = first * record.block_size;
    // The end is capped because the last block may be short: if only block 3 of a 200-byte package
    // differs, the range is 192 to min(256, 200) - 1 = 199.
    const std::uint64_t to = std::min((last + 1) * record.block_size, record.package_size) - 1;
    return {SignatureVerdict::kChanged,
            "the package was changed after it was signed: bytes " + std::to_string(from) +
                " to " + std::to_string(to) + " differ"};
  }
  return {SignatureVerdict::kAnotherPackage,
          "the signature is of another package (" + std::to_string(record.package_size) +
              " bytes, SHA-256 " + Short(record.package_sha256) + "...)"};
}

bool ReadSignatureFile(const fs::path& file, SignatureRecord& record, std::string& error) {
  std::string text;
  if (!ReadSmallFile(file, kMaxRecordSize, "signature file", text, error)) {
    // The hint to sign is added only when the file is missing; a file that is there but cannot be
    // read keeps the plain error.
    if (!fs::exists(file)) error += "; sign the package with qvapkg sign";
    return false;
  }
  if (!ParseSignatureRecord(text, record, error)) {
    error = "\"" + PathBytes(file) + "\": not a qvapkg signature: " + error;
    return false;
  }
  return true;
}

bool PackageSignatureHolds(const fs::path& package, std::span<const std::uint8_t> bytes,
                           const fs::path& public_key_file, std::string& error) {
  SigningKey key;
  if (!ReadPublicKeyFile(public_key_file, key, error)) return false;
  SignatureRecord record;
  if (!ReadSignatureFile(SignatureFileFor(package), record, error)) return false;
  // Checks the caller's bytes and does not read the package again; the package path serves to find
  // the .sig file and to name the package in the error.
  const SignatureCheck check = VerifyPackage(bytes, record, key);
  if (check.verdict != SignatureVerdict::kHolds) {
    error = "\"" + PathBytes(package) + "\": the signature does not hold: " + check.message;
    return false;
  }
  return true;
}

}  // namespace qvapkg::tool
