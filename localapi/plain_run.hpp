#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace rurored::localapi {

// Bytes a JSON string holds as they are (RFC 8259 section 7): printable ASCII other than the quote
// and the backslash. Controls need an escape; a byte from 0x80 must be checked as UTF-8.
inline constexpr std::array<bool, 256> kPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// Whether any of the eight bytes in `word` is not plain. A word may be flagged that holds only
// plain bytes after a byte that is not, never one that holds only plain bytes.
[[nodiscard]] constexpr bool has_special_byte(std::uint64_t word) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return ((word & kHighs) | below_space | has_zero(word ^ (kOnes * '"')) |
          has_zero(word ^ (kOnes * '\\'))) != 0;
}

// The length of the run of plain bytes that `text` starts with: eight bytes at a time, since most
// texts are plain throughout.
[[nodiscard]] inline std::size_t plain_run(std::string_view text) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (has_special_byte(word)) break;
  }
  while (i < text.size() && kPlainByte[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

}  // namespace rurored::localapi
