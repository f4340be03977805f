#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rurored::localapi {

// The one writer of every JSON text the program sends or stores: compact, members in the order
// they are written, texts as UTF-8 with only the quote, the backslash and control characters
// escaped, and U+FFFD in place of each byte sequence that is not UTF-8. Appends straight to a
// string, so a record is written without building a tree first. Commas come by themselves; the
// caller keeps the nesting right.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // A member's name; its value is the next thing written.
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& boolean(bool value);
  JsonWriter& integer(std::int64_t value);
  JsonWriter& unsigned_integer(std::uint64_t value);
  // The shortest text that reads back to `value`; null for a value JSON cannot hold.
  JsonWriter& real(double value);
  JsonWriter& null();

 private:
  void separate();

  std::string& out_;
  bool first_ = true;  // nothing written yet in the open container, or a name just written
};

// A tree as JSON text: json sorts members by name, ordered_json keeps the order they were added.
[[nodiscard]] std::string json_text(const nlohmann::json& value);
[[nodiscard]] std::string json_text(const nlohmann::ordered_json& value);

// A text as a JSON string, made well-formed UTF-8 first (U+FFFD for each invalid sequence).
[[nodiscard]] nlohmann::ordered_json json_string(std::string_view text);

}  // namespace rurored::localapi
