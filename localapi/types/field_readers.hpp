#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "localapi/types/backend_state.hpp"
#include "localapi/types/instant.hpp"
#include "localapi/types/json_reader.hpp"

// One reader per kind of field of the daemon's records. Each reads one value at the cursor of a
// running reader into a field that still holds its default, and fails on a value of the wrong
// type with "invalid type: {}, expected {}".
namespace rurored::localapi::types {

// text: a string; null fails.
[[nodiscard]] bool read_text(JsonReader& r, std::string& out);
// boolean: true or false only.
[[nodiscard]] bool read_bool(JsonReader& r, bool& out);
// signed 64-bit integer: no fraction, no exponent, no minus zero.
[[nodiscard]] bool read_i64(JsonReader& r, std::int64_t& out);
// list of text (null is handled by null_default).
[[nodiscard]] bool read_text_list(JsonReader& r, std::vector<std::string>& out);
// optional text: null gives none.
[[nodiscard]] bool read_optional_text(JsonReader& r, std::optional<std::string>& out);
// optional instant: null gives none, a string an RFC 3339 date-time; whole Unix seconds of zero or
// less give none.
[[nodiscard]] bool read_optional_instant(JsonReader& r, std::optional<Instant>& out);
// any value; a name or a number 0 to 6 gives a state, everything else NoState.
[[nodiscard]] bool read_backend_state(JsonReader& r, BackendState& out);
// optional generic value: null gives none, any other value is kept as read.
[[nodiscard]] bool read_optional_value(JsonReader& r, std::optional<nlohmann::json>& out);
// optional list of generic values: null gives none; elements may be null.
[[nodiscard]] bool read_optional_value_list(JsonReader& r,
                                            std::optional<std::vector<nlohmann::json>>& out);

// The null-as-empty kinds: null gives the empty value, anything else goes to `read`.
template <class T, class Read>
[[nodiscard]] bool null_default(JsonReader& r, T& out, Read read) {
  if (r.peek() == 'n') {
    out = T{};
    return r.parse_null();
  }
  return read(r, out);
}

// An optional record or state: null gives none.
template <class T, class Read>
[[nodiscard]] bool read_optional(JsonReader& r, std::optional<T>& out, Read read) {
  if (r.peek() == 'n') {
    out.reset();
    return r.parse_null();
  }
  return read(r, out.emplace());
}

// A map's members: each value is read by `read` into the record that `slot(name)` gives. The
// name is a view that lasts until the next string is read.
template <class Slot, class Read>
[[nodiscard]] bool read_map_members(JsonReader& r, Slot slot, Read read) {
  if (r.peek() != '{') return r.invalid_type("a map");
  if (!r.enter()) return false;
  bool first = true;
  for (;;) {
    bool has = false;
    if (!r.next_member(first, has)) return false;
    if (!has) break;
    std::string_view name;
    if (!r.parse_string(name) || !r.expect_colon()) return false;
    if (!read(r, slot(name))) return false;
  }
  r.close();
  return true;
}

// A map from member names to records. A repeated name keeps the later value.
template <class V, class Read>
[[nodiscard]] bool read_map(JsonReader& r, std::unordered_map<std::string, V>& out, Read read) {
  const auto slot = [&out](std::string_view name) -> V& {
    auto [at, inserted] = out.try_emplace(std::string(name));
    if (!inserted) at->second = V{};
    return at->second;
  };
  return read_map_members(r, slot, read);
}

}  // namespace rurored::localapi::types
