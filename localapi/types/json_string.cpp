#include <array>

#include "base/hex.hpp"
#include "base/utf8.hpp"
#include "localapi/text.hpp"
#include "localapi/types/json_reader.hpp"

namespace rurored::localapi::types {
namespace {

// Bytes that end a run of plain string content: controls, '"', '\\' and every non-ASCII byte
// (which must start a well-formed UTF-8 sequence).
constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 256; ++c) stops[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  return stops;
}();

// The length of the well-formed UTF-8 sequence at `i`, 0 when there is none.
std::size_t utf8_length(std::string_view in, std::size_t i) {
  const auto step = utf8::next(in.substr(i));
  return step.valid ? step.length : 0;
}

}  // namespace

// Advances `i` over unescaped content up to the next '"' or '\\', checking UTF-8 and controls.
bool JsonReader::scan_plain(std::size_t& i) {
  const std::size_t n = in_.size();
  for (;;) {
    while (i < n && !kStops[static_cast<unsigned char>(in_[i])]) ++i;
    if (i >= n) return fail_at(n, JsonFault::EofString);
    const auto c = static_cast<unsigned char>(in_[i]);
    if (c == '"' || c == '\\') return true;
    if (c < 0x20) return fail_at(i + 1, JsonFault::ControlCharacter);
    const std::size_t length = utf8_length(in_, i);
    if (length == 0) return fail_at(i + 1, JsonFault::InvalidUnicode);
    i += length;
  }
}

bool JsonReader::parse_string(std::string_view& out) {
  const std::size_t start = pos_ + 1;
  std::size_t i = start;
  if (!scan_plain(i)) return false;
  if (in_[i] == '"') {
    out = in_.substr(start, i - start);
    pos_ = i + 1;
    return true;
  }
  scratch_.assign(in_.data() + start, i - start);
  if (!decode_escaped(i, scratch_)) return false;
  out = scratch_;
  return true;
}

bool JsonReader::parse_string(std::string& out) {
  const std::size_t start = pos_ + 1;
  std::size_t i = start;
  if (!scan_plain(i)) return false;
  if (in_[i] == '"' && i - start >= leave_min_ && !left_) {
    left_ = Span{start, i - start};
    out.assign(LEFT_IN_INPUT);
    pos_ = i + 1;
    return true;
  }
  out.assign(in_.data() + start, i - start);
  if (in_[i] == '"') {
    pos_ = i + 1;
    return true;
  }
  return decode_escaped(i, out);
}

// From a '\\' at `i` to the closing quote, appending the decoded text.
bool JsonReader::decode_escaped(std::size_t i, std::string& out) {
  for (;;) {
    if (in_[i] == '"') {
      pos_ = i + 1;
      return true;
    }
    if (!decode_escape(i, out)) return false;
    const std::size_t run = i;
    if (!scan_plain(i)) return false;
    out.append(in_.data() + run, i - run);
  }
}

// RFC 8259 section 7: escape = %x5C ( %x22 / %x5C / %x2F / %x62 / %x66 / %x6E / %x72 / %x74 /
// %x75 4HEXDIG ); a character outside the BMP is a UTF-16 surrogate pair.
bool JsonReader::decode_escape(std::size_t& i, std::string& out) {
  ++i;  // the backslash
  if (i >= in_.size()) return fail_at(i, JsonFault::EofString);
  const char kind = in_[i++];
  switch (kind) {
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case '/':
      out += '/';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      break;
    default:
      return fail_at(i, JsonFault::InvalidEscape);
  }
  char32_t cp = 0;
  if (!read_hex4(i, cp)) return false;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at(i, JsonFault::LoneSurrogate);
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    const bool backslash = i < in_.size() && in_[i] == '\\';
    if (i >= in_.size() || (backslash && i + 1 >= in_.size())) {
      return fail_at(in_.size(), JsonFault::EofString);
    }
    if (!backslash || in_[i + 1] != 'u') return fail_at(i, JsonFault::LoneSurrogate);
    i += 2;
    char32_t low = 0;
    if (!read_hex4(i, low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail_at(i, JsonFault::LoneSurrogate);
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, cp);
  return true;
}

bool JsonReader::read_hex4(std::size_t& i, char32_t& out) {
  out = 0;
  for (int k = 0; k < 4; ++k, ++i) {
    if (i >= in_.size()) return fail_at(in_.size(), JsonFault::EofString);
    const int digit = hex::digit_value(in_[i]);
    if (digit < 0) return fail_at(i + 1, JsonFault::UnexpectedEndOfHexEscape);
    out = out * 16 + static_cast<char32_t>(digit);
  }
  return true;
}

}  // namespace rurored::localapi::types
