// Ed25519 keys that sign packages and check their signatures, as PEM
// texts and key files.
#ifndef QVAPKG_TOOLS_SIGNATURE_SIGNING_KEY_H_
#define QVAPKG_TOOLS_SIGNATURE_SIGNING_KEY_H_

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "signature/sha256_digest.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace qvapkg::tool {

// An Ed25519 key, private (it can sign) or public only.
class SigningKey {
 public:
  SigningKey();
  ~SigningKey();
  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;

  // The SHA-256 of the raw 32-byte public key.
  Sha256 Fingerprint() const;
  EVP_PKEY* get() const { return key_.get(); }

  // PEM texts: PKCS #8 for the private key, SubjectPublicKeyInfo for the
  // public one.
  static bool Generate(SigningKey& out, std::string& error);
  static bool FromPrivatePem(std::string_view pem, SigningKey& out, std::string& error);
  static bool FromPublicPem(std::string_view pem, SigningKey& out, std::string& error);
  bool PrivatePem(std::string& pem, std::string& error) const;
  bool PublicPem(std::string& pem, std::string& error) const;

 private:
  enum class KeyPart { kPrivate, kPublic };
  static bool FromPem(std::string_view pem, KeyPart part, SigningKey& out, std::string& error);
  bool ToPem(KeyPart part, std::string& pem, std::string& error) const;

  struct Free {
    void operator()(EVP_PKEY* key) const;
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
};

// Reads a PEM key file of at most 64 KiB; the errors name the file.
bool ReadPrivateKeyFile(const std::filesystem::path& file, SigningKey& key,
                        std::string& error);
bool ReadPublicKeyFile(const std::filesystem::path& file, SigningKey& key,
                       std::string& error);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_SIGNATURE_SIGNING_KEY_H_
