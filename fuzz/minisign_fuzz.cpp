// Arbitrary bytes as a minisign public key, a signature file (raw and base64), a version and the
// signed data. The input is split at its first three NUL bytes into key, signature file, version
// and data, so that a seed made of a real key, signature and data reaches the verifier whole.
// Nothing may crash or hang; data that verifies stops verifying when one bit of it flips; a hashed
// signature gives the same verdict over the data as over its hash, and a legacy one never
// verifies a hash.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updater/minisign.hpp"

namespace {

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

// The next piece up to a NUL byte; the rest after it.
std::string_view take_piece(std::string_view& rest) {
  const auto end = rest.find('\0');
  const auto piece = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return piece;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

rurored::updater::Hash hash_of(std::string_view data) {
  rurored::updater::Hasher hasher;
  hasher.update(as_bytes(data));
  return hasher.finish();
}

void check_verdicts(std::string_view data, const rurored::updater::Signature& signature,
                    const rurored::updater::PublicKey& key, std::string_view version) {
  using namespace rurored::updater;
  const auto verdict = verify(as_bytes(data), signature, key, version);
  const auto hashed = verify_hash(hash_of(data), signature, key, version);
  if (signature.algorithm == Algorithm::ed25519_hashed) {
    if (verdict.has_value() != hashed.has_value() ||
        (!verdict && verdict.error() != hashed.error())) {
      std::abort();
    }
  } else if (hashed) {
    std::abort();
  }
  if (!verdict) {
    return;
  }
  std::vector<std::uint8_t> changed(data.begin(), data.end());
  if (changed.empty()) {
    changed.push_back(0);
  } else {
    changed[changed.size() / 2] ^= 0x01;
  }
  if (verify(changed, signature, key, version)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rurored::updater;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)read_public_key(bytes);
  (void)read_public_key(base64(bytes));
  (void)read_signature(bytes);
  (void)read_signature(base64(bytes));
  (void)trusted_version(bytes);

  std::string_view rest = bytes;
  const auto key_text = take_piece(rest);
  const auto signature_file = take_piece(rest);
  const auto version = take_piece(rest);
  const auto signed_data = rest;
  const auto key = read_public_key(key_text);
  const auto signature = read_signature(base64(signature_file));
  if (key && signature) {
    check_verdicts(signed_data, *signature, *key, version);
  }
  return 0;
}
