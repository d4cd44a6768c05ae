/*
 * Wraps an OpenSSL key handle that is generated or parsed from PEM and can be written back as PEM.
 * The private and public entry points share FromPem and ToPem, where KeyPart picks the OpenSSL
 * call. Key files go through ReadKeyFile, which loads the text and hands it to the parser it was
 * given. Failures return false with a message in error, except in Fingerprint, which has no error
 * to fill.
 */
#include "signature/signing_key.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/path_bytes.h"
#include "signature/openssl_error.h"
#include "signature/small_file.h"

namespace qvapkg::tool {
namespace fs = std::filesystem;
namespace {

// Far above any key file; a larger file is not a key.
constexpr std::uintmax_t kMaxKeyFileSize = 64 * 1024;

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

// Keys are read without a prompt; an encrypted key fails instead of waiting
// for a passphrase on the terminal.
int NoPassphrase(char*, int, int, void*) { return -1; }

bool IsEd25519(EVP_PKEY* key) { return EVP_PKEY_is_a(key, "ED25519") == 1; }

// BIO_get_mem_data lends a pointer into the BIO's own buffer, so the text is copied out here while
// the BIO still lives.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

using KeyFromPem = bool (*)(std::string_view pem, SigningKey& out, std::string& error);

bool ReadKeyFile(const fs::path& file, KeyFromPem from_pem, SigningKey& key,
                 std::string& error) {
  std::string text;
  if (!ReadSmallFile(file, kMaxKeyFileSize, "key file", text, error)) return false;
  if (!from_pem(text, key, error)) {
    // The parser sees only text and cannot name the file, so the path is put in front of its
    // message here.
    error = "\"" + PathBytes(file) + "\": " + error;
    return false;
  }
  return true;
}

}  // namespace

// Defined here, where the OpenSSL headers are included, so that the class can make do with a
// forward declaration of EVP_PKEY.
void SigningKey::Free::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
SigningKey::SigningKey() = default;
SigningKey::~SigningKey() = default;
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;

Sha256 SigningKey::Fingerprint() const {
  std::uint8_t raw[32];
  // Room in raw on the way in, bytes written on the way out; an Ed25519 public key fills all 32.
  std::size_t size = sizeof raw;
  if (!key_ || EVP_PKEY_get_raw_public_key(key_.get(), raw, &size) != 1) return Sha256{};
  return Sha256Of(raw, size);
}

bool SigningKey::Generate(SigningKey& out, std::string& error) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (key == nullptr) {
    error = "cannot make an Ed25519 key: " + OpenSslError();
    return false;
  }
  // The handle from OpenSSL is owned from here on, and reset frees the key that out held before.
  out.key_.reset(key);
  return true;
}

bool SigningKey::FromPem(std::string_view pem, KeyPart part, SigningKey& out,
                         std::string& error) {
  // The BIO reads pem in place, without a copy; it is freed when this call returns, while the
  // caller's text is still there.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  const auto read = part == KeyPart::kPrivate ? PEM_read_bio_PrivateKey : PEM_read_bio_PUBKEY;
  EVP_PKEY* key = bio ? read(bio.get(), nullptr, NoPassphrase, nullptr) : nullptr;
  // A failed parse leaves entries in the thread's OpenSSL error queue, and they must not turn up
  // in the report of some later failure.
  ERR_clear_error();
  if (key == nullptr) {
    error = part == KeyPart::kPrivate
                ? "not a private key in PEM form (an encrypted key is not accepted)"
                : "not a public key in PEM form";
    return false;
  }
  out.key_.reset(key);
  if (!IsEd25519(key)) {
    error = "not an Ed25519 key";
    return false;
  }
  return true;
}

bool SigningKey::FromPrivatePem(std::string_view pem, SigningKey& out, std::string& error) {
  return FromPem(pem, KeyPart::kPrivate, out, error);
}

bool SigningKey::FromPublicPem(std::string_view pem, SigningKey& out, std::string& error) {
  return FromPem(pem, KeyPart::kPublic, out, error);
}

bool SigningKey::ToPem(KeyPart part, std::string& pem, std::string& error) const {
  Bio bio(BIO_new(BIO_s_mem()));
  // The comparison with 1 covers whichever writer ran, and a null bio skips both. The private key
  // is written with no cipher, so its PEM is not encrypted.
  const bool written =
      bio && (part == KeyPart::kPrivate
                  ? PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0,
                                             nullptr, nullptr)
                  : PEM_write_bio_PUBKEY(bio.get(), key_.get())) == 1;
  if (!written) {
    error = std::string("cannot write the ") +
            (part == KeyPart::kPrivate ? "private" : "public") + " key: " + OpenSslError();
    return false;
  }
  pem = BioText(bio.get());
  return true;
}

bool SigningKey::PrivatePem(std::string& pem, std::string& error) const {
  return ToPem(KeyPart::kPrivate, pem, error);
}

bool SigningKey::PublicPem(std::string& pem, std::string& error) const {
  return ToPem(KeyPart::kPublic, pem, error);
}

bool ReadPrivateKeyFile(const fs::path& file, SigningKey& key, std::string& error) {
  return ReadKeyFile(file, SigningKey::FromPrivatePem, key, error);
}

bool ReadPublicKeyFile(const fs::path& file, SigningKey& key, std::string& error) {
  return ReadKeyFile(file, SigningKey::FromPublicPem, key, error);
}

}  // namespace qvapkg::tool
