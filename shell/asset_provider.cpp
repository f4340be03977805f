/*
 * Finds packaged files in static tables, decompresses them on each request, and gathers the policy
 * hashes that go with a page.
 */
#include "shell/asset_provider.hpp"

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

namespace rurored::shell {

std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream) {
  // The smart pointer frees the decoder on each of the return paths below.
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  while (true) {
    // Room grows with what is already out, so a large file takes few rounds.
    const auto used = out.size();
    const auto room = std::max<std::size_t>(64 * 1024, used);
    // While each round fills its room, the buffer grows to 64 KiB, 128 KiB, then 256 KiB.
    out.resize(used + room);
    std::size_t available_out = room;
    // Taken anew each round, because the resize may have moved the buffer.
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
    const auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    // Drops the unused room; the next round takes the size as the count of bytes decoded so far.
    out.resize(used + room - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // A stream followed by other bytes is not one stream.
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // The whole stream was given at once, so a wish for more input means it was cut short.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
    return std::nullopt;
  }
}

std::optional<std::string> AssetProvider::get(std::string_view key) const {
  for (const auto& asset : tables_.assets) {
    if (asset.key == key) return brotli_decode(asset.brotli);
  }
  return std::nullopt;
}

std::vector<CspHash> AssetProvider::policy_hashes(std::string_view key) const {
  // A key without hashes of its own still gets the global ones.
  std::vector<CspHash> hashes(tables_.global_hashes.begin(), tables_.global_hashes.end());
  for (const auto& document : tables_.documents) {
    if (document.key == key)
      hashes.insert(hashes.end(), document.hashes.begin(), document.hashes.end());
  }
  return hashes;
}

}  // namespace rurored::shell
