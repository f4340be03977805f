#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rurored::localapi {

// Without leading and trailing blank, tab, LF, form feed and CR (not vertical tab). A view.
[[nodiscard]] std::string_view trim_ascii(std::string_view bytes);

// Appends one code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// Bytes of a peer's text that an error detail shows at most.
inline constexpr std::size_t QUOTED_MAX_BYTES = 1024;

// The text between double quotes with quotes, backslashes, control, non-printable and combining
// characters escaped, the way error details show a peer's bytes. A text longer than
// QUOTED_MAX_BYTES shows its head, cut at a character's end, with U+2026 after the quotes.
[[nodiscard]] std::string quoted(std::string_view text);

}  // namespace rurored::localapi
