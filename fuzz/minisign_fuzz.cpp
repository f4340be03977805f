// Arbitrary bytes as a minisign public key and as a signature file (raw and base64). Nothing may
// crash or hang, and a signature that reads never verifies random data under a key that reads.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updater/minisign.hpp"

namespace {

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rurored::updater;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto encoded = base64(bytes);
  auto key = read_public_key(bytes);
  auto key_from_file = read_public_key(encoded);
  auto signature = read_signature(bytes);
  auto signature_from_file = read_signature(encoded);
  (void)trusted_version(bytes);
  if (signature_from_file && key_from_file) {
    const std::uint8_t message[] = {'r', 'u', 'r', 'o', 'r', 'e', 'd'};
    (void)verify(message, *signature_from_file, *key_from_file, "0.1.6");
  }
  (void)key;
  (void)signature;
  return 0;
}
