#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/encode.h>

#include "shell/asset_provider.hpp"

namespace shell_testing {

// A small asset table built in the test: files compressed here, kept alive by the table.
class BrotliTable {
 public:
  // Adds `key` with `content` compressed; `raw` stores the bytes as they are instead.
  void add(std::string_view key, std::string_view content, bool raw = false) {
    std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(content.size()) + 16);
    std::size_t size = stream.size();
    if (raw) {
      stream.assign(content.begin(), content.end());
    } else {
      BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                            stream.data());
      stream.resize(size);
    }
    keys_.emplace_back(key);
    streams_.push_back(std::move(stream));
  }

  [[nodiscard]] rurored::shell::AssetTables tables(
      std::span<const rurored::shell::CspHash> global = {},
      std::span<const rurored::shell::DocumentHashes> documents = {}) {
    assets_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      assets_.push_back({.key = keys_[i], .brotli = streams_[i]});
    }
    return {.assets = assets_, .global_hashes = global, .documents = documents};
  }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> streams_;
  std::vector<rurored::shell::Asset> assets_;
};

}  // namespace shell_testing
