#include "localapi/types/error_json.hpp"

#include "localapi/types/field_readers.hpp"
#include "localapi/types/record_readers.hpp"

namespace rurored::localapi::types {
namespace {

constexpr std::string_view kExpected = "struct ErrorJson";

// {"error": text}, also spelled "Error"; the member is required and may occur only once under
// either spelling. Unlike other records, the skipped members count against the nesting budget.
bool read_error_object(JsonReader& r, ErrorJson& out) {
  if (!r.enter()) return false;
  bool seen = false;
  bool first = true;
  for (;;) {
    bool has = false;
    if (!r.next_member(first, has)) return false;
    if (!has) break;
    std::string_view name;
    if (!r.parse_string(name)) return false;
    if (name != "error" && name != "Error") {
      if (!r.expect_colon() || !r.skip_value_counted()) return false;
      continue;
    }
    if (seen) return r.duplicate_field("error");
    seen = true;
    if (!r.expect_colon() || !read_text(r, out.error)) return false;
  }
  r.close();
  return seen || r.fail_here("missing field `error`");
}

// [text]: exactly one element.
bool read_error_array(JsonReader& r, ErrorJson& out) {
  if (!r.enter()) return false;
  bool first = true;
  bool has = false;
  if (!r.next_element(first, has)) return false;
  if (!has) {
    r.close();
    return r.fail_here("invalid length 0, expected " + std::string(kExpected) + " with 1 element");
  }
  return read_text(r, out.error) && r.end_full_array();
}

}  // namespace

bool read_error_json(JsonReader& r, ErrorJson& out) {
  switch (r.peek()) {
    case '{':
      return read_error_object(r, out);
    case '[':
      return read_error_array(r, out);
    default:
      return r.invalid_type(kExpected);
  }
}

}  // namespace rurored::localapi::types
