#include "base/bidi.hpp"

#include <cstddef>

#include "base/utf8.hpp"

namespace rurored::bidi {
namespace {

constexpr char32_t FSI = 0x2068;
constexpr char32_t PDI = 0x2069;
constexpr std::string_view FSI_TEXT = "\u2068";
constexpr std::string_view PDI_TEXT = "\u2069";

// UAX #9, section 2: the explicit directional formatting characters.
bool is_explicit(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// UAX #9, table 4: the paragraph separators (class B).
bool separates_paragraphs(char32_t c) {
  return c == 0x0A || c == 0x0D || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

bool opens_isolate(char32_t c) {
  return c >= 0x2066 && c <= FSI;
}

bool has_explicit(std::string_view text) {
  // All of them are three bytes that start with 0xE2.
  for (std::size_t at = text.find('\xE2'); at != std::string_view::npos;
       at = text.find('\xE2', at + 1)) {
    const utf8::Step step = utf8::next(text.substr(at));
    if (step.valid && is_explicit(step.code_point)) return true;
  }
  return false;
}

}  // namespace

std::string isolated(std::string_view text) {
  if (!has_explicit(text)) return std::string(text);
  std::string out(FSI_TEXT);
  out.reserve(text.size() + 4 * PDI_TEXT.size());
  std::size_t open = 0;  // isolates the text opened and has not closed
  // A pop closes the isolate most recently opened, and with it every embedding or override
  // opened inside it.
  const auto close = [&] {
    for (std::size_t i = 0; i <= open; ++i) out.append(PDI_TEXT);
  };
  while (!text.empty()) {
    const utf8::Step step = utf8::next(text);
    if (step.valid && separates_paragraphs(step.code_point)) {
      // A paragraph ends every isolate opened before it, the outer one too: it is closed before
      // the break and opened again after it, so the next paragraph keeps the text's formatting
      // to itself as well. CR LF is one break.
      close();
      const std::size_t length = text.starts_with("\r\n") ? 2 : step.length;
      out.append(text.substr(0, length));
      out.append(FSI_TEXT);
      open = 0;
      text.remove_prefix(length);
      continue;
    }
    const bool pop = step.valid && step.code_point == PDI;
    if (step.valid && opens_isolate(step.code_point)) ++open;
    if (!pop || open > 0) out.append(text.substr(0, step.length));
    if (pop && open > 0) --open;
    text.remove_prefix(step.length);
  }
  close();
  return out;
}

}  // namespace rurored::bidi
