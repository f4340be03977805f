/*
 * Scans a JSON number at the reader's cursor and sorts it into an exact unsigned integer, an exact
 * negative integer or a double. parse_number takes the sign and integer digits and finishes if
 * they fit 64 bits; otherwise parse_float continues from the same cursor and converts the whole
 * text from its start. The grammar is checked by hand, since std::from_chars alone would accept
 * forms that JSON forbids, such as leading zeros. describe words the result for error messages.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "localapi/types/json_reader.hpp"

namespace rurored::localapi::types {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kNegativeLimit = std::uint64_t{1} << 63;  // magnitude of INT64_MIN

// Whether a number that a double cannot hold is too large rather than too small: the power of ten
// of its first significant digit decides.
bool overflows(std::string_view text) {
  // Indexes without bounds checks, so the text must already have passed the number grammar.
  std::size_t i = text[0] == '-' ? 1 : 0;
  const std::size_t int_end = std::min(text.find_first_of(".eE", i), text.size());
  long long scale = 0;
  if (text[i] != '0') {
    // The scale places the first significant digit: 123 gives 3, 0.001 gives -2.
    scale = static_cast<long long>(int_end - i);  // no leading zeros before a non-zero digit
  } else if (int_end < text.size() && text[int_end] == '.') {
    for (std::size_t k = int_end + 1; k < text.size() && text[k] == '0'; ++k) --scale;
  }
  const std::size_t e = text.find_first_of("eE", i);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::size_t k = e + 1;
    const bool negative = text[k] == '-';
    if (text[k] == '+' || text[k] == '-') ++k;
    for (; k < text.size(); ++k) {
      // The cap keeps the exponent below ten million, so a long run of digits cannot overflow it.
      if (exponent < 1'000'000) exponent = exponent * 10 + (text[k] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // 1e400 gives 401, too large; 1e-400 gives -399, too small.
  return scale + exponent > 0;
}

}  // namespace

// RFC 8259 section 6: number = [ minus ] int [ frac ] [ exp ]; int = zero / ( digit1-9 *DIGIT )
bool JsonReader::parse_number(JsonNumber& out) {
  // The cursor must be on a byte of the input, a minus or a digit; it is read without an end
  // check.
  const std::size_t start = pos_;
  const std::size_t n = in_.size();
  const bool negative = in_[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ >= n) return fail(JsonFault::EofValue);
  const char lead = in_[pos_++];
  std::uint64_t magnitude = 0;
  bool exact = true;
  if (lead == '0') {
    // fail_peeked is for a bad byte not yet consumed, fail for one that pos_ has already passed.
    if (pos_ < n && is_digit(in_[pos_])) return fail_peeked(JsonFault::InvalidNumber);
  } else if (lead >= '1' && lead <= '9') {
    magnitude = static_cast<std::uint64_t>(lead - '0');
    for (; pos_ < n && is_digit(in_[pos_]); ++pos_) {
      const auto digit = static_cast<std::uint64_t>(in_[pos_] - '0');
      // Tested before multiplying, so magnitude never wraps: 18446744073709551615 is still exact,
      // while a last digit of 6 is not. The remaining digits are then only consumed.
      if (magnitude > (kMax - digit) / 10) exact = false;
      if (exact) magnitude = magnitude * 10 + digit;
    }
  } else {
    return fail(JsonFault::InvalidNumber);
  }
  const bool fraction = pos_ < n && in_[pos_] == '.';
  const bool exponent = pos_ < n && (in_[pos_] == 'e' || in_[pos_] == 'E');
  if (exact && !fraction && !exponent) {
    if (!negative) {
      out.kind = JsonNumber::Kind::Unsigned;
      out.unsigned_value = magnitude;
      return true;
    }
    // Minus zero goes on to become a double, since an integer cannot keep its sign.
    if (magnitude != 0 && magnitude <= kNegativeLimit) {
      out.kind = JsonNumber::Kind::Negative;
      // Unsigned subtraction wraps by definition, so this also works for 2^63, whose positive
      // value no int64 holds.
      out.negative_value = static_cast<std::int64_t>(0 - magnitude);
      return true;
    }
  }
  return parse_float(start, negative, out);
}

// The rest of a number that is not an exact integer: fraction and exponent, then the double.
bool JsonReader::parse_float(std::size_t start, bool negative, JsonNumber& out) {
  const std::size_t n = in_.size();
  if (pos_ < n && in_[pos_] == '.') {
    ++pos_;
    if (pos_ >= n) return fail(JsonFault::EofValue);
    if (!is_digit(in_[pos_])) return fail_peeked(JsonFault::InvalidNumber);
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
  }
  if (pos_ < n && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
    if (pos_ >= n) return fail(JsonFault::EofValue);
    if (!is_digit(in_[pos_++])) return fail(JsonFault::InvalidNumber);
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
  }
  const std::string_view text = in_.substr(start, pos_ - start);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports too large and too small with the same code and leaves value untouched, so
  // the text itself has to decide.
  if (ec == std::errc::result_out_of_range || std::isinf(value)) {
    if (overflows(text)) return fail(JsonFault::NumberOutOfRange);
    value = negative ? -0.0 : 0.0;  // too small for a double: it reads as zero
  }
  out.kind = JsonNumber::Kind::Float;
  out.float_value = value;
  return true;
}

std::string describe(const JsonNumber& number) {
  char buffer[64];
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned: {
      const auto r = std::to_chars(buffer, buffer + sizeof buffer, number.unsigned_value);
      return "integer `" + std::string(buffer, r.ptr) + "`";
    }
    case JsonNumber::Kind::Negative: {
      const auto r = std::to_chars(buffer, buffer + sizeof buffer, number.negative_value);
      return "integer `" + std::string(buffer, r.ptr) + "`";
    }
    case JsonNumber::Kind::Float: {
      // Writes the shortest digits that read back as the same double, so 3.0 comes out as 3 and
      // needs the suffix below.
      const auto r = std::to_chars(buffer, buffer + sizeof buffer, number.float_value);
      std::string text(buffer, r.ptr);
      // Marks the value as a float even when it has no fraction: "-0.0", "1e+20" stays.
      if (text.find_first_of(".e") == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
  }
  return {};
}

}  // namespace rurored::localapi::types
