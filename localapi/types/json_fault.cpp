/*
 * Maps each syntax or limit fault to its fixed wording, returned as a view of a string literal, so
 * callers may keep it without copying.
 */
#include "localapi/types/json_fault.hpp"

namespace rurored::localapi::types {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new fault that was given no message here.
std::string_view message(JsonFault fault) {
  switch (fault) {
    case JsonFault::EofValue:
      return "EOF while parsing a value";
    case JsonFault::EofList:
      return "EOF while parsing a list";
    case JsonFault::EofObject:
      return "EOF while parsing an object";
    case JsonFault::EofString:
      return "EOF while parsing a string";
    case JsonFault::ExpectedColon:
      return "expected `:`";
    case JsonFault::ExpectedListCommaOrEnd:
      return "expected `,` or `]`";
    case JsonFault::ExpectedObjectCommaOrEnd:
      return "expected `,` or `}`";
    case JsonFault::ExpectedIdent:
      return "expected ident";
    case JsonFault::ExpectedValue:
      return "expected value";
    case JsonFault::KeyMustBeString:
      return "key must be a string";
    case JsonFault::InvalidEscape:
      return "invalid escape";
    case JsonFault::InvalidNumber:
      return "invalid number";
    case JsonFault::NumberOutOfRange:
      return "number out of range";
    case JsonFault::InvalidUnicode:
      return "invalid unicode code point";
    case JsonFault::ControlCharacter:
      // The doubled backslashes put the escapes into the message as visible text rather than as
      // characters.
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case JsonFault::LoneSurrogate:
      return "lone leading surrogate in hex escape";
    case JsonFault::UnexpectedEndOfHexEscape:
      return "unexpected end of hex escape";
    case JsonFault::TrailingCharacters:
      return "trailing characters";
    case JsonFault::TrailingComma:
      return "trailing comma";
    case JsonFault::RecursionLimit:
      return "recursion limit exceeded";
  }
  // Reached only with a value that is none of the enumerators; the empty view keeps the function
  // defined for it.
  return "";
}

}  // namespace rurored::localapi::types
