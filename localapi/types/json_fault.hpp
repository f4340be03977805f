#pragma once

#include <string_view>

namespace rurored::localapi::types {

// What broke the JSON syntax or the reader's limits. Each kind has one fixed message; the
// messages that carry data (invalid type, invalid value, duplicate field) are built apart.
enum class JsonFault {
  EofValue,                  // the input ends where a value must start
  EofList,                   // the input ends inside an array
  EofObject,                 // the input ends inside an object
  EofString,                 // the input ends inside a string
  ExpectedColon,             // a member name without its colon
  ExpectedListCommaOrEnd,    // an array element followed by something else
  ExpectedObjectCommaOrEnd,  // an object member followed by something else
  ExpectedIdent,             // a word that starts like null, true or false and is none of them
  ExpectedValue,             // a byte that cannot start a value
  KeyMustBeString,           // a member name that is not a string
  InvalidEscape,             // an unknown escape after a backslash
  InvalidNumber,             // a leading zero, a missing digit
  NumberOutOfRange,          // a number too large for a double
  InvalidUnicode,            // bytes that are not UTF-8
  ControlCharacter,          // a raw control byte inside a string
  LoneSurrogate,             // a surrogate escape without its partner
  UnexpectedEndOfHexEscape,  // a \u escape cut short
  TrailingCharacters,        // bytes after the value, or an element after a record's last key
  TrailingComma,             // a comma before a closing bracket or brace
  RecursionLimit,            // nesting beyond the budget
};

[[nodiscard]] std::string_view message(JsonFault fault);

}  // namespace rurored::localapi::types
