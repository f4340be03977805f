/*
 * Decodes in one pass from left to right, so decoded output is never decoded again: "%2541"
 * becomes "%41".
 */
#include "shell/percent_decode.hpp"

#include "base/hex.hpp"

namespace rurored::shell {

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text; a trailing "%4" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex::digit_value(text[i + 1]);
      const int low = hex::digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace rurored::shell
