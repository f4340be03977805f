/*
 * Builds a generic tree from the input by recursive descent. parse_value() picks a branch from the
 * next byte, and parse_array() and parse_object() call it again for their contents, sharing the
 * reader's cursor and nesting budget. The output is meaningful only when the call returns true,
 * since a failure can leave it partly filled.
 */
#include "localapi/types/json_reader.hpp"

namespace rurored::localapi::types {

// RFC 8259 section 3: value = false / null / true / object / array / number / string
bool JsonReader::parse_value(nlohmann::json& out) {
  const int c = peek();
  switch (c) {
    case '{':
      return parse_object(out);
    case '[':
      return parse_array(out);
    case '"': {
      // This picks the std::string overload, so after leave_in_input() a long string can arrive as
      // LEFT_IN_INPUT, for the decode to replace later.
      std::string text;
      if (!parse_string(text)) return false;
      out = std::move(text);
      return true;
    }
    case 'n':
      out = nullptr;
      return parse_literal("null");
    case 't':
      out = true;
      return parse_literal("true");
    case 'f':
      out = false;
      return parse_literal("false");
    case -1:
      return fail_peeked(JsonFault::EofValue);
    default:
      break;
  }
  if (c != '-' && (c < '0' || c > '9')) return fail_peeked(JsonFault::ExpectedValue);
  JsonNumber number;
  if (!parse_number(number)) return false;
  // Storing each kind in its own type keeps integers exact: 18446744073709551615 stays unsigned
  // instead of being rounded to a double.
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      out = number.unsigned_value;
      break;
    case JsonNumber::Kind::Negative:
      out = number.negative_value;
      break;
    case JsonNumber::Kind::Float:
      out = number.float_value;
      break;
  }
  return true;
}

// RFC 8259 section 5: begin-array [ value *( value-separator value ) ] end-array
bool JsonReader::parse_array(nlohmann::json& out) {
  // Taking the budget unit first stops the recursion before it goes deeper and leaves `out`
  // untouched on refusal.
  if (!enter()) return false;
  out = nlohmann::json::array();
  auto& elements = out.get_ref<nlohmann::json::array_t&>();
  bool first = true;
  for (;;) {
    bool has = false;
    if (!next_element(first, has)) return false;
    if (!has) break;
    if (!parse_value(elements.emplace_back())) return false;
  }
  close();
  return true;
}

// RFC 8259 section 4: begin-object [ member *( value-separator member ) ] end-object
bool JsonReader::parse_object(nlohmann::json& out) {
  if (!enter()) return false;
  out = nlohmann::json::object();
  auto& members = out.get_ref<nlohmann::json::object_t&>();
  bool first = true;
  for (;;) {
    bool has = false;
    if (!next_member(first, has)) return false;
    if (!has) break;
    std::string name;
    // The value is parsed outside the map, so a member that fails halfway is never inserted.
    nlohmann::json value;
    if (!parse_string(name) || !expect_colon() || !parse_value(value)) return false;
    members.insert_or_assign(std::move(name), std::move(value));  // the later member wins
  }
  close();
  return true;
}

}  // namespace rurored::localapi::types
