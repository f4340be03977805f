/*
 * Walks JSON punctuation, literals and unwanted values with one shared cursor, `pos_`, and turns
 * the first failure into a message with line and column. A container is read as enter(), then
 * next_element() or next_member() until `has` is false, then close(), with the caller parsing the
 * value in between. Failure travels up as a false return, and error() is taken afterwards.
 * `remaining_` carries the nesting budget between enter() and close().
 */
#include <algorithm>

#include "localapi/text.hpp"
#include "localapi/types/json_reader.hpp"

namespace rurored::localapi::types {

bool JsonReader::fail_at(std::size_t offset, std::string_view text) {
  // Keep the first failure: later calls only unwind.
  if (message_.empty()) {
    message_.assign(text);
    error_at_ = std::min(offset, in_.size());
  }
  return false;
}

JsonError JsonReader::error() const {
  const std::string_view before = in_.substr(0, error_at_);
  const std::size_t last_lf = before.rfind('\n');
  const std::size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
  JsonError out;
  out.message = message_;
  out.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  out.column = error_at_ - line_start;
  return out;
}

// RFC 8259 section 3: the three literal names, lower case only.
bool JsonReader::parse_literal(std::string_view word) {
  ++pos_;  // the first letter was matched by the caller's dispatch
  for (std::size_t k = 1; k < word.size(); ++k) {
    if (pos_ >= in_.size()) return fail(JsonFault::EofValue);
    // The cursor moves before the comparison, so the offset covers the wrong byte: "nux" fails at
    // 3. What follows the word is not checked: "nullx" passes and leaves the x to the next peek().
    if (in_[pos_++] != word[k]) return fail(JsonFault::ExpectedIdent);
  }
  return true;
}

bool JsonReader::enter() {
  // The test follows the decrement, so a budget of 128 admits 127 open containers and refuses the
  // 128th.
  if (--remaining_ <= 0) return fail_peeked(JsonFault::RecursionLimit);
  ++pos_;
  return true;
}

// RFC 8259 section 5: value *( value-separator value ) end-array
bool JsonReader::next_element(bool& first, bool& has) {
  int c = peek();
  if (c < 0) return fail_peeked(JsonFault::EofList);
  if (c == ']') {
    has = false;
    return true;
  }
  // `first` tells whether a comma is due. In "[1,]" the comma is consumed and the bracket behind
  // it is the fault; in "[,1]" none is due, so the comma is reported as an element and left for
  // the value parser to reject.
  if (!first) {
    if (c != ',') return fail_peeked(JsonFault::ExpectedListCommaOrEnd);
    ++pos_;
    c = peek();
    if (c < 0) return fail_peeked(JsonFault::EofValue);
    if (c == ']') return fail_peeked(JsonFault::TrailingComma);
  }
  first = false;
  has = true;
  return true;
}

// RFC 8259 section 4: member *( value-separator member ) end-object
bool JsonReader::next_member(bool& first, bool& has) {
  int c = peek();
  if (c < 0) return fail_peeked(JsonFault::EofObject);
  if (c == '}') {
    has = false;
    return true;
  }
  if (!first) {
    if (c != ',') return fail_peeked(JsonFault::ExpectedObjectCommaOrEnd);
    ++pos_;
    c = peek();
    if (c < 0) return fail_peeked(JsonFault::EofValue);
    if (c == '}') return fail_peeked(JsonFault::TrailingComma);
  }
  // On success the cursor rests on the quote, where parse_string() has to start.
  if (c != '"') return fail_peeked(JsonFault::KeyMustBeString);
  first = false;
  has = true;
  return true;
}

// RFC 8259 section 4: name-separator
bool JsonReader::expect_colon() {
  const int c = peek();
  if (c == ':') {
    ++pos_;
    return true;
  }
  return fail_peeked(c < 0 ? JsonFault::EofObject : JsonFault::ExpectedColon);
}

bool JsonReader::end_full_array() {
  const int c = peek();
  if (c == ']') {
    close();
    return true;
  }
  if (c < 0) return fail_peeked(JsonFault::EofList);
  if (c != ',') return fail_peeked(JsonFault::ExpectedListCommaOrEnd);
  // A comma fails either way; stepping over it tells "[1,2,]" from "[1,2,3]" when two elements
  // fit.
  ++pos_;
  return fail_peeked(peek() == ']' ? JsonFault::TrailingComma : JsonFault::TrailingCharacters);
}

// RFC 8259 section 2: JSON-text = ws value ws
bool JsonReader::finish() {
  if (peek() < 0) return true;
  return fail_peeked(JsonFault::TrailingCharacters);
}

bool JsonReader::invalid_type(std::string_view expected) {
  const int c = peek();
  std::string what;
  switch (c) {
    case -1:
      return fail_peeked(JsonFault::EofValue);
    case 'n':
      if (!parse_literal("null")) return false;
      what = "null";
      break;
    case 't':
      if (!parse_literal("true")) return false;
      what = "boolean `true`";
      break;
    case 'f':
      if (!parse_literal("false")) return false;
      what = "boolean `false`";
      break;
    case '"': {
      std::string_view text;
      if (!parse_string(text)) return false;
      what = "string " + quoted(text);
      break;
    }
    case '[':
      // The bracket alone names the kind, so the contents stay unread and no budget is used.
      ++pos_;
      what = "sequence";
      break;
    case '{':
      ++pos_;
      what = "map";
      break;
    default: {
      if (c != '-' && (c < '0' || c > '9')) return fail_peeked(JsonFault::ExpectedValue);
      JsonNumber number;
      if (!parse_number(number)) return false;
      what = describe(number);
    }
  }
  return wrong_type(what, expected);
}

bool JsonReader::wrong_type(std::string_view what, std::string_view expected) {
  return fail_here("invalid type: " + std::string(what) + ", expected " + std::string(expected));
}

bool JsonReader::invalid_value(const JsonNumber& number, std::string_view expected) {
  return fail_here("invalid value: " + describe(number) + ", expected " + std::string(expected));
}

bool JsonReader::duplicate_field(std::string_view key) {
  return fail_here("duplicate field `" + std::string(key) + "`");
}

bool JsonReader::skip_scalar(int c) {
  switch (c) {
    case -1:
      return fail_peeked(JsonFault::EofValue);
    case '"': {
      std::string_view ignored;
      return parse_string(ignored);
    }
    case 'n':
      return parse_literal("null");
    case 't':
      return parse_literal("true");
    case 'f':
      return parse_literal("false");
    default: {
      if (c != '-' && (c < '0' || c > '9')) return fail_peeked(JsonFault::ExpectedValue);
      JsonNumber ignored;
      return parse_number(ignored);
    }
  }
}

// One value of any kind, without recursion: `open_` holds the brackets still open.
bool JsonReader::skip(bool counted) {
  // The value is complete once `open_` is back to this size; a lone scalar gets there at once.
  const std::size_t base = open_.size();
  for (;;) {
    const int c = peek();
    bool first = false;
    if (c == '[' || c == '{') {
      if (counted) {
        if (!enter()) return false;
      } else {
        ++pos_;
      }
      open_.push_back(static_cast<char>(c));
      first = true;
    } else if (!skip_scalar(c)) {
      return false;
    }
    // Find the start of the next value, closing every container that ends on the way.
    for (;;) {
      if (open_.size() == base) return true;
      bool has = false;
      if (open_.back() == '[') {
        if (!next_element(first, has)) return false;
      } else {
        std::string_view name;
        if (!next_member(first, has)) return false;
        if (has && !(parse_string(name) && expect_colon())) return false;
      }
      if (has) break;
      // close() also returns a budget unit, so it may only pair with enter(); the uncounted walk
      // just steps over the bracket.
      if (counted) {
        close();
      } else {
        ++pos_;
      }
      open_.pop_back();
      // The container just closed was an element of the one around it, which now needs a comma. An
      // empty inner container leaves `first` true, so without this reset "[[] 1]" would pass.
      first = false;
    }
  }
}

}  // namespace rurored::localapi::types
