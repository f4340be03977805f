#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

namespace rurored::updater {

// A minisign Ed25519 public key.
struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The two signature algorithms of minisign.
enum class Algorithm {
  ed25519,         // "Ed": over the bytes themselves (legacy)
  ed25519_hashed,  // "ED": over their BLAKE2b-512 hash
};

// A minisign signature file.
struct Signature {
  Algorithm algorithm = Algorithm::ed25519;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;                      // after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment
};

// Why a signature was refused.
enum class SignatureError {
  malformed_key,        // the public key does not read as a minisign key
  malformed_signature,  // the signature does not read as a minisign signature file
  key_mismatch,         // signed with another key id
  bad_signature,        // the signature does not match the bytes
  bad_trusted_comment,  // the trusted comment's own signature does not match
  version_mismatch,     // the trusted comment names another version
  crypto_unavailable,   // libsodium could not start
};

[[nodiscard]] std::string_view signature_error_text(SignatureError error);

// Reads the public key setting: base64 of a minisign public-key file (comment line, key line),
// or the key line itself.
[[nodiscard]] std::expected<PublicKey, SignatureError> read_public_key(std::string_view setting);

// Reads a signature given as the base64 text of a minisign signature file.
[[nodiscard]] std::expected<Signature, SignatureError> read_signature(std::string_view base64_text);

// A BLAKE2b-512 hash, the digest hashed ("ED") signatures sign.
using Hash = std::array<std::uint8_t, 64>;

// The BLAKE2b-512 hash of bytes fed in pieces.
class Hasher {
 public:
  Hasher();
  void update(std::span<const std::uint8_t> piece);
  [[nodiscard]] Hash finish();

 private:
  crypto_generichash_state state_{};
};

// Checks `data` against `signature` and `key`: the key id, the signature under its algorithm,
// the trusted comment's signature, and, when the trusted comment carries a tab-separated
// "version:" field, that it names the release `version` names (see `same_release`).
[[nodiscard]] std::expected<void, SignatureError> verify(std::span<const std::uint8_t> data,
                                                         const Signature& signature,
                                                         const PublicKey& key,
                                                         std::string_view version);

// As `verify`, for a hashed signature given the BLAKE2b-512 hash of the data; a legacy signature,
// which signs the bytes themselves, is `bad_signature` here.
[[nodiscard]] std::expected<void, SignatureError> verify_hash(const Hash& hash,
                                                              const Signature& signature,
                                                              const PublicKey& key,
                                                              std::string_view version);

// The "version:" field of a trusted comment, if it has one.
[[nodiscard]] std::optional<std::string_view> trusted_version(std::string_view trusted_comment);

}  // namespace rurored::updater
