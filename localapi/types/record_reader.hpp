#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "localapi/types/json_reader.hpp"

namespace rurored::localapi::types {

// How one record reads: its expected-form text for messages, its keys in declaration order
// (which is also the element order of its array form), and the reader of each key's value.
// Keys not seen keep the value the record was constructed with, which is their Missing value.
template <class T>
struct RecordForm {
  std::string_view expected;               // "struct Prefs"
  std::span<const std::string_view> keys;  // at most 32
  bool (*read_field)(JsonReader& r, T& record, std::size_t index);
};

// The index of `name` among `keys`, or -1. The daemon writes keys in declaration order, so the
// key after the previous one is tried first.
[[nodiscard]] inline int find_key(std::span<const std::string_view> keys, std::string_view name,
                                  std::size_t hint) noexcept {
  if (hint < keys.size() && keys[hint] == name) return static_cast<int>(hint);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// Object form: names compared byte for byte after unescaping; a known key twice fails before its
// value is read; unknown keys are skipped however often they occur.
template <class T>
[[nodiscard]] bool read_record_object(JsonReader& r, T& out, const RecordForm<T>& form) {
  if (!r.enter()) return false;
  std::uint32_t seen = 0;
  std::size_t hint = 0;
  bool first = true;
  for (;;) {
    bool has = false;
    if (!r.next_member(first, has)) return false;
    if (!has) break;
    std::string_view name;
    if (!r.parse_string(name)) return false;
    const int index = find_key(form.keys, name, hint);
    if (index < 0) {
      if (!r.expect_colon() || !r.skip_value()) return false;
      continue;
    }
    const std::uint32_t bit = std::uint32_t{1} << index;
    if ((seen & bit) != 0) return r.duplicate_field(form.keys[static_cast<std::size_t>(index)]);
    seen |= bit;
    hint = static_cast<std::size_t>(index) + 1;
    if (!r.expect_colon() || !form.read_field(r, out, static_cast<std::size_t>(index))) {
      return false;
    }
  }
  r.close();
  return true;
}

// Array form: the values of the keys in order; a short array leaves the rest missing, a long one
// fails.
template <class T>
[[nodiscard]] bool read_record_array(JsonReader& r, T& out, const RecordForm<T>& form) {
  if (!r.enter()) return false;
  bool first = true;
  for (std::size_t i = 0; i < form.keys.size(); ++i) {
    bool has = false;
    if (!r.next_element(first, has)) return false;
    if (!has) {
      r.close();
      return true;
    }
    if (!form.read_field(r, out, i)) return false;
  }
  return r.end_full_array();
}

// A record at the cursor, in either form.
template <class T>
[[nodiscard]] bool read_record(JsonReader& r, T& out, const RecordForm<T>& form) {
  switch (r.peek()) {
    case '{':
      return read_record_object(r, out, form);
    case '[':
      return read_record_array(r, out, form);
    default:
      return r.invalid_type(form.expected);
  }
}

}  // namespace rurored::localapi::types
