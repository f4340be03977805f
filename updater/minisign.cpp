/*
 * Reads minisign keys and signatures and checks downloaded data against them with libsodium. The
 * readers unwrap base64 text into fixed-size arrays and refuse anything with a wrong length, tag
 * or trailing content, so the checks work on complete values. A check goes through the key id,
 * then the signature over the data or its hash, then the signature over the trusted comment, and
 * last the version named in that comment. Data can be checked whole, or fed to a Hasher in pieces
 * and checked by its hash; both ways end in the same comment check.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "updater/release_version.hpp"

namespace rurored::updater {
namespace {

constexpr std::size_t MAX_TEXT = 64 * 1024;  // no signature or key file comes near this

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Checked before the buffer is allocated, so the input's size cannot drive a large allocation.
  if (text.size() > MAX_TEXT) return std::nullopt;
  // Four characters carry three bytes, and the extra 3 covers a remainder. A 56-character key line
  // gets 56 / 4 * 3 + 3 = 45 bytes of room for its 42.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stops early at a foreign
  // character, so `end` must also have reached the end of the text. No characters are ignored: a
  // space or line break inside the text is refused.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Splits off one line (without its "\n" or "\r\n").
std::string_view take_line(std::string_view& text) {
  auto at = text.find('\n');
  auto line = text.substr(0, at);
  // Without a "\n" the whole rest is the line and `text` becomes empty. Later calls then return
  // empty lines, which the readers refuse by their prefix or length checks.
  text = at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
    s.remove_suffix(1);
  return s;
}

std::expected<PublicKey, SignatureError> key_from_line(std::string_view line) {
  auto bytes = base64_decode(line);
  // The 42 bytes are a 2-byte algorithm tag, an 8-byte key id and the 32-byte key, which explains
  // the offsets 2 and 10 below.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return std::unexpected(SignatureError::malformed_key);
  }
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

bool sodium_ready() {
  // sodium_init gives 0 on the first start, 1 when already started and -1 on failure. The static
  // keeps that one result for the whole process.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string_view signature_error_text(SignatureError error) {
  switch (error) {
    case SignatureError::malformed_key:
      return "the update public key is not a minisign public key";
    case SignatureError::malformed_signature:
      return "the update signature is not a minisign signature";
    case SignatureError::key_mismatch:
      return "the update was signed with another key";
    case SignatureError::bad_signature:
      return "the update's signature does not match the downloaded file";
    case SignatureError::bad_trusted_comment:
      return "the update signature's trusted comment is not signed";
    case SignatureError::version_mismatch:
      return "the update signature names another version";
    case SignatureError::crypto_unavailable:
      return "the signature library could not start";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

std::expected<PublicKey, SignatureError> read_public_key(std::string_view setting) {
  setting = trim_end(setting);
  // Trying the bare key line first cannot mistake a whole key file for one: a file decodes to text
  // starting with "untrusted comment:", not with "Ed".
  if (auto direct = key_from_line(setting)) return direct;
  auto file = base64_decode(setting);
  if (!file) return std::unexpected(SignatureError::malformed_key);
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  auto comment = take_line(text);
  if (!comment.starts_with("untrusted comment:")) {
    return std::unexpected(SignatureError::malformed_key);
  }
  auto key = key_from_line(take_line(text));
  // After the key line only spaces and line ends may follow.
  if (!key || !trim_end(text).empty()) return std::unexpected(SignatureError::malformed_key);
  return key;
}

std::expected<Signature, SignatureError> read_signature(std::string_view base64_text) {
  const auto bad = std::unexpected(SignatureError::malformed_signature);
  auto file = base64_decode(trim_end(base64_text));
  if (!file) return bad;
  // A view into `file`, so whatever is kept from it has to be copied out before returning.
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());

  // The lines are consumed in file order: untrusted comment, signature, trusted comment, global
  // signature. Each take_line call moves `text` on, so these steps cannot be reordered.
  if (!take_line(text).starts_with("untrusted comment:")) return bad;
  auto sig = base64_decode(take_line(text));
  // 74 bytes: a 2-byte algorithm tag, an 8-byte key id and a 64-byte signature. The tag's second
  // letter picks the algorithm, and its case matters.
  if (!sig || sig->size() != 74 || (*sig)[0] != 'E') return bad;
  Signature out;
  if ((*sig)[1] == 'd') {
    out.algorithm = Algorithm::ed25519;
  } else if ((*sig)[1] == 'D') {
    out.algorithm = Algorithm::ed25519_hashed;
  } else {
    return bad;
  }
  std::copy_n(sig->begin() + 2, 8, out.key_id.begin());
  std::copy_n(sig->begin() + 10, 64, out.signature.begin());

  constexpr std::string_view prefix = "trusted comment: ";
  auto comment = take_line(text);
  if (!comment.starts_with(prefix)) return bad;
  // The prefix is dropped because the global signature covers only the text after it.
  out.trusted_comment = std::string(comment.substr(prefix.size()));
  auto global = base64_decode(take_line(text));
  if (!global || global->size() != 64 || !trim_end(text).empty()) return bad;
  std::copy(global->begin(), global->end(), out.global_signature.begin());
  return out;
}

// Walks the tab-separated fields and returns the first match as a view into the argument.
// "file:a\tversion:0.2.0" fails on "file:a", drops it with its tab, then yields "0.2.0". A
// "version:" in the middle of a field does not count.
std::optional<std::string_view> trusted_version(std::string_view trusted_comment) {
  for (;;) {
    auto at = trusted_comment.find('\t');
    auto field = trusted_comment.substr(0, at);
    if (field.starts_with("version:")) return field.substr(8);
    if (at == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(at + 1);
  }
}

namespace {

// The signature over the data (or over its hash) has passed: the rest of `verify`.
std::expected<void, SignatureError> verify_comment(const Signature& signature, const PublicKey& key,
                                                   std::string_view version) {
  // The global signature was made over the 64 signature bytes followed directly by the comment's
  // bytes; another order or a separator would make it fail.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return std::unexpected(SignatureError::bad_trusted_comment);
  }
  // Read only now that the comment's signature has passed, since before that its text proves
  // nothing. A comment without a version field is accepted.
  if (auto named = trusted_version(signature.trusted_comment);
      named && !same_release(*named, version)) {
    return std::unexpected(SignatureError::version_mismatch);
  }
  return {};
}

}  // namespace

Hasher::Hasher() {
  (void)sodium_ready();  // picks the fastest implementation; hashing works either way
  // No key is used, and the length is 64 bytes, which must equal the size of the Hash that
  // finish() fills.
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void Hasher::update(std::span<const std::uint8_t> piece) {
  crypto_generichash_update(&state_, piece.data(), piece.size());
}

// Ends the running hash: call it once, after the last update(), and use a new Hasher for other
// data.
Hash Hasher::finish() {
  Hash hash{};
  crypto_generichash_final(&state_, hash.data(), hash.size());
  return hash;
}

std::expected<void, SignatureError> verify(std::span<const std::uint8_t> data,
                                           const Signature& signature, const PublicKey& key,
                                           std::string_view version) {
  if (!sodium_ready()) return std::unexpected(SignatureError::crypto_unavailable);
  // A hashed signature covers the digest, so the data is hashed first and verify_hash makes all
  // the remaining checks, the key id included.
  if (signature.algorithm == Algorithm::ed25519_hashed) {
    Hasher hasher;
    hasher.update(data);
    return verify_hash(hasher.finish(), signature, key, version);
  }
  // The id is only a label that lets a wrong key be reported as such; the proof is the signature
  // check that follows.
  if (signature.key_id != key.key_id) return std::unexpected(SignatureError::key_mismatch);
  if (crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(),
                                  key.key.data()) != 0) {
    return std::unexpected(SignatureError::bad_signature);
  }
  return verify_comment(signature, key, version);
}

std::expected<void, SignatureError> verify_hash(const Hash& hash, const Signature& signature,
                                                const PublicKey& key, std::string_view version) {
  if (!sodium_ready()) return std::unexpected(SignatureError::crypto_unavailable);
  if (signature.key_id != key.key_id) return std::unexpected(SignatureError::key_mismatch);
  // The algorithm is tested first, so a legacy signature is never tried against a digest.
  if (signature.algorithm != Algorithm::ed25519_hashed ||
      crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                  key.key.data()) != 0) {
    return std::unexpected(SignatureError::bad_signature);
  }
  return verify_comment(signature, key, version);
}

}  // namespace rurored::updater
