#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "localapi/types/json_error.hpp"
#include "localapi/types/json_fault.hpp"

namespace rurored::localapi::types {

// Every decode may nest at most this many arrays and objects minus one.
inline constexpr int kNestingBudget = 128;

// A JSON number as written. Its kind decides how it is described in a message and which fields
// take it: integers from -2^63 to 2^64 - 1 stay exact, everything else (a fraction, an exponent,
// minus zero, a larger integer) is a double.
struct JsonNumber {
  enum class Kind { Unsigned, Negative, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;  // Unsigned
  std::int64_t negative_value = 0;   // Negative: below zero
  double float_value = 0;            // Float
};

// "integer `5`", "floating point `1.5`"
[[nodiscard]] std::string describe(const JsonNumber& number);

// What the field of a string left in the input holds until the decode puts the string there: no
// decoded text is this, since every decoded text is well-formed UTF-8.
inline constexpr std::string_view LEFT_IN_INPUT = "\xFF";

// A strict pull reader over bytes already in memory (RFC 8259), one function per grammar rule.
//
// Calls that can fail return false and keep the first failure together with the byte offset just
// past the last byte they examined; line and column are counted only when the error is taken, so
// the fast path never tracks them. Strings without escapes are handed out as views into the input.
class JsonReader {
 public:
  explicit JsonReader(std::string_view input, int budget = kNestingBudget) noexcept
      : in_(input), remaining_(budget) {}

  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // RFC 8259 section 2: skips insignificant whitespace; the next byte, or -1 at the end.
  [[nodiscard]] int peek() noexcept {
    while (pos_ < in_.size()) {
      const auto c = static_cast<unsigned char>(in_[pos_]);
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return c;
      ++pos_;
    }
    return -1;
  }

  // RFC 8259 section 7, at a '"'. Without escapes the view points into the input; with escapes it
  // points into a scratch buffer that the next string may overwrite.
  [[nodiscard]] bool parse_string(std::string_view& out);
  // The same, decoded into a string of the caller's.
  [[nodiscard]] bool parse_string(std::string& out);
  // For a decode that owns its input: the first string of at least `min` bytes without escapes
  // that parse_string(std::string&) meets is not copied; its field gets LEFT_IN_INPUT and
  // left_in_input() tells where the string lies, for the decode to move it there once the whole
  // value has been read.
  void leave_in_input(std::size_t min) noexcept { leave_min_ = min; }
  struct Span {
    std::size_t offset;
    std::size_t size;
  };
  [[nodiscard]] std::optional<Span> left_in_input() const noexcept { return left_; }
  // Whether a view from parse_string lies in the input, which outlives the reader, rather than in
  // the scratch buffer.
  [[nodiscard]] bool in_input(std::string_view text) const noexcept {
    return std::less_equal<>{}(in_.data(), text.data()) &&
           std::less_equal<>{}(text.data() + text.size(), in_.data() + in_.size());
  }
  // RFC 8259 section 6, at a '-' or a digit.
  [[nodiscard]] bool parse_number(JsonNumber& out);
  // RFC 8259 section 3: null, true or false, at its first letter.
  [[nodiscard]] bool parse_literal(std::string_view word);
  [[nodiscard]] bool parse_null() { return parse_literal("null"); }

  // Any value as a generic tree: members sorted by name, a repeated member keeps the later value.
  // Containers use the nesting budget, which also bounds the recursion.
  [[nodiscard]] bool parse_value(nlohmann::json& out);
  // Any well-formed value, thrown away. Iterative and outside the budget: hostile nesting under an
  // unknown key costs heap, never stack.
  [[nodiscard]] bool skip_value() { return skip(false); }
  // The same, but every container uses the nesting budget like a value that is kept.
  [[nodiscard]] bool skip_value_counted() { return skip(true); }

  // RFC 8259 sections 4 and 5. At a '[' or '{': consumes it and uses one unit of the budget.
  [[nodiscard]] bool enter();
  // After next_element or next_member reported the end: consumes the bracket, returns the unit.
  void close() noexcept {
    ++pos_;
    ++remaining_;
  }
  // Moves to the next array element; `has` is false at the closing bracket.
  [[nodiscard]] bool next_element(bool& first, bool& has);
  // Moves to the next member's name (a '"'); `has` is false at the closing brace.
  [[nodiscard]] bool next_member(bool& first, bool& has);
  [[nodiscard]] bool expect_colon();
  // After the last element a fixed-length array may hold: the array must close here.
  [[nodiscard]] bool end_full_array();
  // After the top-level value: only whitespace may remain.
  [[nodiscard]] bool finish();

  // Failures. Each returns false so that callers can `return r.fail(...)`.
  [[nodiscard]] bool fail(JsonFault fault) { return fail_at(pos_, message(fault)); }
  // Past the byte that peek() returned.
  [[nodiscard]] bool fail_peeked(JsonFault fault) { return fail_at(past_peek(), message(fault)); }
  [[nodiscard]] bool fail_here(std::string_view text) { return fail_at(pos_, text); }
  // Reads the value at the cursor far enough to describe it, then fails with
  // "invalid type: {}, expected {}". A malformed value fails with its syntax fault instead.
  [[nodiscard]] bool invalid_type(std::string_view expected);
  // The same for a value already read and described.
  [[nodiscard]] bool wrong_type(std::string_view what, std::string_view expected);
  // "invalid value: {}, expected {}" for a value already read.
  [[nodiscard]] bool invalid_value(const JsonNumber& number, std::string_view expected);
  // "duplicate field `{}`", just past the repeated name.
  [[nodiscard]] bool duplicate_field(std::string_view key);

  [[nodiscard]] JsonError error() const;

 private:
  [[nodiscard]] std::size_t past_peek() const noexcept {
    return pos_ < in_.size() ? pos_ + 1 : in_.size();
  }
  [[nodiscard]] bool fail_at(std::size_t offset, std::string_view text);
  [[nodiscard]] bool fail_at(std::size_t offset, JsonFault fault) {
    return fail_at(offset, message(fault));
  }

  [[nodiscard]] bool scan_plain(std::size_t& i);
  [[nodiscard]] bool decode_escaped(std::size_t i, std::string& out);
  [[nodiscard]] bool decode_escape(std::size_t& i, std::string& out);
  [[nodiscard]] bool read_hex4(std::size_t& i, char32_t& out);
  [[nodiscard]] bool parse_float(std::size_t start, bool negative, JsonNumber& out);
  [[nodiscard]] bool parse_array(nlohmann::json& out);
  [[nodiscard]] bool parse_object(nlohmann::json& out);
  [[nodiscard]] bool skip_scalar(int c);
  [[nodiscard]] bool skip(bool counted);

  std::string_view in_;
  std::size_t pos_ = 0;
  int remaining_;
  std::string scratch_;  // decoded strings that held escapes
  std::string open_;     // containers open during skip(), innermost last
  std::string message_;  // first failure
  std::size_t error_at_ = 0;
  std::size_t leave_min_ = std::numeric_limits<std::size_t>::max();
  std::optional<Span> left_;
};

}  // namespace rurored::localapi::types
