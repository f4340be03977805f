/*
 * Turns one JSON value at the cursor of a JsonReader into one typed field. The readers look at the
 * first byte with peek to choose a form before they consume anything, then leave the parsing to
 * the reader. A false result means that decoding must stop, and callers pass it straight up. List
 * readers share one loop: enter, next_element until it reports none, then close.
 */
#include "localapi/types/field_readers.hpp"

#include <array>
#include <limits>

namespace rurored::localapi::types {
namespace {

// Compares against to_string, so the spelling of the names is kept in one place. A name that
// matches no state is not an error and gives NoState.
BackendState state_named(std::string_view name) {
  constexpr std::array kStates = {
      BackendState::NoState,          BackendState::InUseOtherUser, BackendState::NeedsLogin,
      BackendState::NeedsMachineAuth, BackendState::Stopped,        BackendState::Starting,
      BackendState::Running,
  };
  for (const BackendState state : kStates) {
    if (to_string(state) == name) return state;
  }
  return BackendState::NoState;
}

}  // namespace

bool read_text(JsonReader& r, std::string& out) {
  if (r.peek() != '"') return r.invalid_type("a string");
  return r.parse_string(out);
}

bool read_bool(JsonReader& r, bool& out) {
  switch (r.peek()) {
    case 't':
      out = true;
      return r.parse_literal("true");
    case 'f':
      out = false;
      return r.parse_literal("false");
    default:
      return r.invalid_type("a boolean");
  }
}

// The digit check comes first because parse_number expects a number at the cursor. A minus zero
// arrives as a Float and so fails here, as does 1.0.
bool read_i64(JsonReader& r, std::int64_t& out) {
  const int c = r.peek();
  if (c != '-' && (c < '0' || c > '9')) return r.invalid_type("i64");
  JsonNumber number;
  if (!r.parse_number(number)) return false;
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      // Must come before the cast: 9223372036854775808 parses as Unsigned but is one more than an
      // int64 can hold.
      if (number.unsigned_value > std::numeric_limits<std::int64_t>::max()) {
        return r.invalid_value(number, "i64");
      }
      out = static_cast<std::int64_t>(number.unsigned_value);
      return true;
    case JsonNumber::Kind::Negative:
      out = number.negative_value;
      return true;
    case JsonNumber::Kind::Float:
      return r.wrong_type(describe(number), "i64");
  }
  return false;
}

bool read_text_list(JsonReader& r, std::vector<std::string>& out) {
  if (r.peek() != '[') return r.invalid_type("a sequence");
  if (!r.enter()) return false;
  bool first = true;
  for (;;) {
    bool has = false;
    if (!r.next_element(first, has)) return false;
    if (!has) break;
    // A device has an IPv4 and an IPv6 address: room for both at once.
    if (out.empty()) out.reserve(2);
    // The element is added before it is read, so a failed read leaves a partial list behind.
    if (!read_text(r, out.emplace_back())) return false;
  }
  r.close();
  return true;
}

bool read_optional_text(JsonReader& r, std::optional<std::string>& out) {
  return read_optional(r, out, read_text);
}

bool read_optional_instant(JsonReader& r, std::optional<Instant>& out) {
  const int c = r.peek();
  if (c == 'n') {
    out.reset();
    return r.parse_null();
  }
  if (c != '"') return r.invalid_type("an RFC 3339 formatted date and time string");
  // This view lasts only until the next string is read, so it is parsed at once.
  std::string_view text;
  if (!r.parse_string(text)) return false;
  const auto instant = parse_rfc3339(text);
  if (!instant) return r.fail_here(message(instant.error()));
  // The daemon writes its zero time (year 1) for "never"; nothing before the epoch is real.
  if (instant->unix_seconds <= 0) {
    out.reset();
  } else {
    out = *instant;
  }
  return true;
}

bool read_backend_state(JsonReader& r, BackendState& out) {
  const int c = r.peek();
  // Set before the value is read, so each path below that recognises no state leaves NoState.
  out = BackendState::NoState;
  if (c == '"') {
    std::string_view name;
    if (!r.parse_string(name)) return false;
    out = state_named(name);
    return true;
  }
  if (c >= '0' && c <= '9') {
    JsonNumber number;
    if (!r.parse_number(number)) return false;
    // The bound keeps the cast within the listed states. A 7 or a 1.5 is still consumed and
    // accepted, as NoState.
    if (number.kind == JsonNumber::Kind::Unsigned && number.unsigned_value <= 6) {
      out = static_cast<BackendState>(number.unsigned_value);
    }
    return true;
  }
  return r.skip_value_counted();
}

bool read_optional_value(JsonReader& r, std::optional<nlohmann::json>& out) {
  if (r.peek() == 'n') {
    out.reset();
    return r.parse_null();
  }
  return r.parse_value(out.emplace());
}

bool read_optional_value_list(JsonReader& r, std::optional<std::vector<nlohmann::json>>& out) {
  const int c = r.peek();
  if (c == 'n') {
    out.reset();
    return r.parse_null();
  }
  if (c != '[') return r.invalid_type("a sequence");
  if (!r.enter()) return false;
  // Engaged before any element is read: [] gives an empty list, which stays distinct from the none
  // that null gives.
  auto& elements = out.emplace();
  bool first = true;
  for (;;) {
    bool has = false;
    if (!r.next_element(first, has)) return false;
    if (!has) break;
    if (!r.parse_value(elements.emplace_back())) return false;
  }
  r.close();
  return true;
}

}  // namespace rurored::localapi::types
