#include "base/utf8.hpp"

namespace rurored::utf8 {

namespace {

bool in(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Unicode's White_Space property.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

// RFC 3629, section 4: the well-formed byte sequences.
Step next(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t value = 0;
  if (in(b0, 0xC2, 0xDF)) {
    length = 2, value = b0 & 0x1F;
  } else if (in(b0, 0xE0, 0xEF)) {
    length = 3, value = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (in(b0, 0xF0, 0xF4)) {
    length = 4, value = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {0, 1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return {0, i, false};
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!in(byte, i == 1 ? low : 0x80, i == 1 ? high : 0xBF)) return {0, i, false};
    value = (value << 6) | (byte & 0x3F);
  }
  return {value, length, true};
}

bool is_valid(std::string_view text) {
  while (!text.empty()) {
    // ASCII runs are by far the common case.
    if (static_cast<unsigned char>(text[0]) < 0x80) {
      text.remove_prefix(1);
      continue;
    }
    const Step step = next(text);
    if (!step.valid) return false;
    text.remove_prefix(step.length);
  }
  return true;
}

namespace {

// `text` with every ill-formed part, and with `nul` every NUL byte too, as U+FFFD.
std::string repaired(std::string_view text, bool nul) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Step step = next(text);
    if (step.valid && !(nul && step.code_point == 0)) {
      out.append(text.substr(0, step.length));
    } else {
      out.append(REPLACEMENT);
    }
    text.remove_prefix(step.length);
  }
  return out;
}

}  // namespace

std::string lossy(std::string_view text) {
  return repaired(text, false);
}

std::string lossy_c_text(std::string_view text) {
  return repaired(text, true);
}

std::string_view trim(std::string_view text) {
  while (!text.empty()) {
    const Step step = next(text);
    if (!step.valid || !is_space(step.code_point)) break;
    text.remove_prefix(step.length);
  }
  while (!text.empty()) {
    // Step back to the start of the last sequence: at most three continuation bytes.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const Step step = next(text.substr(start));
    if (!step.valid || step.length != text.size() - start || !is_space(step.code_point)) break;
    text.remove_suffix(step.length);
  }
  return text;
}

std::string_view head(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  const auto continues = [&](std::size_t i) {
    return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  // A character has at most three continuation bytes: a longer run of them is stray bytes, each a
  // part of its own, and walking back through it would drop the whole head.
  std::size_t end = limit;
  while (end > 0 && limit - end < 3 && continues(end)) --end;
  return text.substr(0, continues(end) ? limit : end);
}

std::string shortened(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(head(text, limit)) + "\u2026";
}

}  // namespace rurored::utf8
