#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rurored::utf8 {

// U+FFFD, which stands in for what a text cannot carry.
inline constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// One step through UTF-8 text: the code point at the front, or `valid` false for the longest
// ill-formed prefix (at least one byte), which a lossy reading turns into one U+FFFD. `text` must
// not be empty.
struct Step {
  char32_t code_point = 0;
  std::size_t length = 0;
  bool valid = false;
};
[[nodiscard]] Step next(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
[[nodiscard]] bool is_valid(std::string_view text);
// The text with every ill-formed part replaced by U+FFFD.
[[nodiscard]] std::string lossy(std::string_view text);
// The text for an interface that takes well-formed UTF-8 up to its first NUL byte (a C string, a
// D-Bus string): `lossy`, and each NUL as U+FFFD too, so that what follows it still shows.
[[nodiscard]] std::string lossy_c_text(std::string_view text);
// `text` with Unicode white space removed at both ends. An ill-formed part is not white space:
// trimming stops at it, as it would at the U+FFFD a lossy reading puts there.
[[nodiscard]] std::string_view trim(std::string_view text);
// `text` whole when it has at most `limit` bytes; else its head of at most `limit` bytes cut at a
// character's end (a run of stray continuation bytes is cut at `limit`).
[[nodiscard]] std::string_view head(std::string_view text, std::size_t limit);
// `text` whole when it has at most `limit` bytes; else its `head`, followed by U+2026 HORIZONTAL
// ELLIPSIS.
[[nodiscard]] std::string shortened(std::string_view text, std::size_t limit);

}  // namespace rurored::utf8
