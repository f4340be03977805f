#include "localapi/json_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "base/utf8.hpp"

namespace rurored::localapi {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The escape of an ASCII byte that needs one, or empty. RFC 8259 section 7: the quote, the
// backslash and U+0000 to U+001F.
std::string_view escape_of(unsigned char c, char (&spelled)[7]) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  if (c >= 0x20) return {};
  spelled[4] = kHex[c >> 4];
  spelled[5] = kHex[c & 0xf];
  return {spelled, 6};
}

// A number's shortest decimal text, in `buffer`.
template <class Number>
std::string_view number_text(Number value, char (&buffer)[32]) {
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return {buffer, static_cast<std::size_t>(end - buffer)};
}

template <class Json>
void write_tree(JsonWriter& writer, const Json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      writer.begin_object();
      for (const auto& [name, member] : value.template get_ref<const typename Json::object_t&>()) {
        writer.key_text(name);
        write_tree(writer, member);
      }
      writer.end_object();
      return;
    case nlohmann::json::value_t::array:
      writer.begin_array();
      for (const auto& element : value) write_tree(writer, element);
      writer.end_array();
      return;
    case nlohmann::json::value_t::string:
      writer.string(value.template get_ref<const typename Json::string_t&>());
      return;
    case nlohmann::json::value_t::boolean:
      writer.boolean(value.template get<bool>());
      return;
    case nlohmann::json::value_t::number_integer:
      writer.integer(value.template get<std::int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned:
      writer.unsigned_integer(value.template get<std::uint64_t>());
      return;
    case nlohmann::json::value_t::number_float:
      writer.real(value.template get<double>());
      return;
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::binary:     // never built by the program: no JSON form
    case nlohmann::json::value_t::discarded:  // a failed parse's marker, not a value
      writer.null();
      return;
  }
  writer.null();
}

template <class Json>
std::string tree_text(const Json& value) {
  JsonWriter writer;
  write_tree(writer, value);
  return writer.take();
}

// Lengthens the text without zeroing the new bytes: the writer fills them before take() cuts the
// text to what was written, and zeroing megabytes that are about to be written is wasted.
void extend_unfilled(std::string& text, std::size_t size) {
  text.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
}

}  // namespace

JsonWriter::JsonWriter(std::size_t expected_size) {
  extend_unfilled(out_, expected_size);
}

std::string JsonWriter::take() {
  out_.resize(used_);
  used_ = 0;
  first_ = true;
  return std::move(out_);
}

void JsonWriter::grow(std::size_t count) {
  const std::size_t size = std::max(out_.size() * 2, used_ + count);
  out_.resize(used_);  // only the written bytes are copied to the new room
  extend_unfilled(out_, size);
}

void JsonWriter::put(std::string_view bytes) {
  std::copy(bytes.begin(), bytes.end(), room(bytes.size()));
  used_ += bytes.size();
}

// One pass: UTF-8 is checked on the way, each ill-formed sequence becoming one U+FFFD as
// utf8::lossy makes it. Bytes that stand as they are go over in runs, each asking for no more room
// than it fills, so a text sized ahead for its bytes never grows.
void JsonWriter::put_escaped(std::string_view text) {
  // Most texts need nothing: those are written with their quotes in one piece.
  if (plain_run(text) == text.size()) {
    char* at = room(text.size() + 2);
    *at++ = '"';
    at = std::copy(text.begin(), text.end(), at);
    *at = '"';
    used_ += text.size() + 2;
    return;
  }
  put('"');
  char spelled[7] = "\\u00";
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    utf8::Step step;
    while (run < text.size()) {
      run += plain_run(text.substr(run));
      if (run == text.size()) break;
      const auto c = static_cast<unsigned char>(text[run]);
      if (c < 0x80) break;
      step = utf8::next(text.substr(run));
      if (!step.valid) break;
      run += step.length;
    }
    put(text.substr(i, run - i));
    i = run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      put(kReplacement);  // the run stopped at an ill-formed sequence
      i += step.length;
    } else {
      put(escape_of(c, spelled));
      ++i;
    }
  }
  put('"');
}

void JsonWriter::separate() {
  if (!first_) put(',');
  first_ = false;
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  put('{');
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  put('}');
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  put('[');
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  put(']');
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::key(JsonName name) {
  separate();
  const std::string_view text = name.text();
  char* at = room(text.size() + 3);
  *at++ = '"';
  at = std::copy(text.begin(), text.end(), at);
  *at++ = '"';
  *at = ':';
  used_ += text.size() + 3;
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::key_text(std::string_view name) {
  string(name);
  put(':');
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  separate();
  put_escaped(text);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  separate();
  put(value ? std::string_view("true") : std::string_view("false"));
  return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
  separate();
  char buffer[32];
  put(number_text(value, buffer));
  return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
  separate();
  char buffer[32];
  put(number_text(value, buffer));
  return *this;
}

JsonWriter& JsonWriter::real(double value) {
  if (!std::isfinite(value)) return null();
  separate();
  char buffer[32];
  const std::string_view number = number_text(value, buffer);
  put(number);
  // Keep it a fraction when read back: "2" would read as an integer.
  if (number.find_first_of(".e") == std::string_view::npos) put(".0");
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  put(std::string_view("null"));
  return *this;
}

std::string json_text(const nlohmann::json& value) {
  return tree_text(value);
}

std::string json_text(const nlohmann::ordered_json& value) {
  return tree_text(value);
}

nlohmann::ordered_json json_string(std::string_view text) {
  if (utf8::is_valid(text)) return std::string(text);
  return utf8::lossy(text);
}

}  // namespace rurored::localapi
