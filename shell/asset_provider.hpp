#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rurored::shell {

// One packaged file: its key ("/index.html") and its bytes as one brotli stream.
struct Asset {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
};

// A content-security-policy source for a script or a style: "'sha256-...'".
struct CspHash {
  enum class Kind { script, style };
  Kind kind;
  std::string_view source;
};

// The hashes of one HTML file's inline scripts and styles.
struct DocumentHashes {
  std::string_view key;
  std::span<const CspHash> hashes;
};

// The static tables a provider serves from; they outlive it.
struct AssetTables {
  std::span<const Asset> assets;
  // Added to the policy of every HTML answer.
  std::span<const CspHash> global_hashes;
  std::span<const DocumentHashes> documents;
};

// The packaged page's files. Holds no state beyond the tables: safe from any thread.
class AssetProvider {
 public:
  explicit AssetProvider(AssetTables tables) : tables_(tables) {}

  // The file's bytes, decompressed into a new buffer on every call; nothing when the key is
  // not packaged or its stream does not decode. Keys compare whole and case-sensitively.
  [[nodiscard]] std::optional<std::string> get(std::string_view key) const;
  // Every packaged file with its stored (compressed) bytes, in table order.
  [[nodiscard]] std::span<const Asset> list() const { return tables_.assets; }
  // The global hashes, then those of the HTML file `key`.
  [[nodiscard]] std::vector<CspHash> policy_hashes(std::string_view key) const;

 private:
  AssetTables tables_;
};

// Decodes one complete brotli stream; nothing when it is not one (truncated, trailing bytes).
[[nodiscard]] std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace rurored::shell
