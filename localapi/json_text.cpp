#include "localapi/json_text.hpp"

#include <charconv>
#include <cmath>

#include "base/utf8.hpp"

namespace rurored::localapi {
namespace {

// RFC 8259 section 7: the quote, the backslash and U+0000 to U+001F must be escaped.
void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xf]);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

template <class Number>
void append_number(std::string& out, Number value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

template <class Json>
void write_tree(JsonWriter& writer, const Json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      writer.begin_object();
      for (const auto& [name, member] : value.template get_ref<const typename Json::object_t&>()) {
        writer.key(name);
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
  std::string out;
  JsonWriter writer(out);
  write_tree(writer, value);
  return out;
}

}  // namespace

void JsonWriter::separate() {
  if (!first_) out_.push_back(',');
  first_ = false;
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_.push_back('{');
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_.push_back('}');
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  out_.push_back('[');
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_.push_back(']');
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  string(name);
  out_.push_back(':');
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  separate();
  if (utf8::is_valid(text)) {
    append_escaped(out_, text);
  } else {
    append_escaped(out_, utf8::lossy(text));
  }
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  separate();
  out_.append(value ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
  separate();
  append_number(out_, value);
  return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
  separate();
  append_number(out_, value);
  return *this;
}

JsonWriter& JsonWriter::real(double value) {
  if (!std::isfinite(value)) return null();
  separate();
  const std::size_t start = out_.size();
  append_number(out_, value);
  // Keep it a fraction when read back: "2" would read as an integer.
  if (out_.find_first_of(".e", start) == std::string::npos) out_.append(".0");
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_.append("null");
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
