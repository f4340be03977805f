/*
 * Text helpers for bytes that come from a peer: trimming, UTF-8 encoding, and quoting for error
 * messages. `quoted` cuts the text to a bounded head, decodes it step by step, and copies each
 * character or writes an escape, using ICU's general categories to tell which ones would be
 * invisible or would attach to their neighbours.
 */
#include "localapi/text.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include <unicode/uchar.h>

#include "base/utf8.hpp"

namespace rurored::localapi {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The plain blank is let through first because it is itself a space separator; others of that
// category, such as U+00A0, are escaped.
bool needs_escape(char32_t cp) {
  if (cp == ' ') return false;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

void append_hex_escape(std::string& out, char32_t cp) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::array<char, 8> digits{};
  std::size_t n = 0;
  do {
    digits[n++] = kDigits[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  out += "\\u{";
  while (n > 0) out += digits[--n];
  out += '}';
}

}  // namespace

// The ranges pick the shortest form. U+20AC takes three bytes: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C,
// that is E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string_view trim_ascii(std::string_view bytes) {
  constexpr std::string_view kSet = " \t\n\f\r";
  const auto first = bytes.find_first_not_of(kSet);
  // Nothing but blanks, or no bytes: an empty view at the input's end, still pointing into it.
  if (first == std::string_view::npos) return bytes.substr(bytes.size());
  const auto last = bytes.find_last_not_of(kSet);
  return bytes.substr(first, last - first + 1);
}

std::string quoted(std::string_view text) {
  // Escaping makes a text up to six times longer, in every error that quotes it: of a huge one
  // only the head is shown, cut at a character's end.
  const std::string_view shown = utf8::head(text, QUOTED_MAX_BYTES);
  std::string out = "\"";
  std::size_t i = 0;
  while (i < shown.size()) {
    const utf8::Step d = utf8::next(shown.substr(i));
    const char32_t cp = d.valid ? d.code_point : kReplacement;
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (!d.valid || needs_escape(cp)) {
          append_hex_escape(out, cp);
        } else {
          out.append(shown.substr(i, d.length));
        }
    }
    i += d.length;
  }
  out += '"';
  if (shown.size() < text.size()) out += "\u2026";  // outside the quotes: the text went on
  return out;
}

}  // namespace rurored::localapi
