#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "localapi/plain_run.hpp"

namespace rurored::localapi {

// A member name fixed in the program, checked when the program is built to need no escape.
class JsonName {
 public:
  template <std::size_t N>
  consteval JsonName(const char (&text)[N]) : text_(text, N - 1) {
    for (const char c : text_) {
      if (!kPlainByte[static_cast<unsigned char>(c)]) throw "a fixed name that needs an escape";
    }
  }
  [[nodiscard]] constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

// The one writer of every JSON text the program sends or stores: compact, members in the order
// they are written, texts as UTF-8 with only the quote, the backslash and control characters
// escaped, and U+FFFD in place of each byte sequence that is not UTF-8. Writes straight into its
// text, so a record is written without building a tree first. Commas come by themselves; the
// caller keeps the nesting right.
class JsonWriter {
 public:
  // `expected_size` is a guess at the text's length, so that it is allocated about once.
  explicit JsonWriter(std::size_t expected_size = 0);

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // A member's name; its value is the next thing written.
  JsonWriter& key(JsonName name);
  // The same for a name known only when running, escaped as any text.
  JsonWriter& key_text(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& boolean(bool value);
  JsonWriter& integer(std::int64_t value);
  JsonWriter& unsigned_integer(std::uint64_t value);
  // The shortest text that reads back to `value`; null for a value JSON cannot hold.
  JsonWriter& real(double value);
  JsonWriter& null();

  // The text written so far; the writer is empty afterwards.
  [[nodiscard]] std::string take();

 private:
  void separate();
  // Room for `count` more bytes at the end of the text.
  char* room(std::size_t count) {
    if (out_.size() - used_ < count) grow(count);
    return out_.data() + used_;
  }
  void grow(std::size_t count);
  void put(char c) { *room(1) = c, ++used_; }
  void put(std::string_view bytes);
  void put_escaped(std::string_view text);

  // Sized ahead of what is written; `used_` bytes are the text.
  std::string out_;
  std::size_t used_ = 0;
  bool first_ = true;  // nothing written yet in the open container, or a name just written
};

// A tree as JSON text: json sorts members by name, ordered_json keeps the order they were added.
[[nodiscard]] std::string json_text(const nlohmann::json& value);
[[nodiscard]] std::string json_text(const nlohmann::ordered_json& value);

// A text as a JSON string, made well-formed UTF-8 first (U+FFFD for each invalid sequence).
[[nodiscard]] nlohmann::ordered_json json_string(std::string_view text);

}  // namespace rurored::localapi
