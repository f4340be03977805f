#include "localapi/json_text.hpp"

#include "base/utf8.hpp"

namespace rurored::localapi {
namespace {

template <class Json>
std::string dump(const Json& value) {
  // No indent, no \u escapes above ASCII; replacing bad UTF-8 keeps the writer from throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string json_text(const nlohmann::json& value) {
  return dump(value);
}

std::string json_text(const nlohmann::ordered_json& value) {
  return dump(value);
}

nlohmann::ordered_json json_string(std::string_view text) {
  if (utf8::is_valid(text)) return std::string(text);
  return utf8::lossy(text);
}

}  // namespace rurored::localapi
