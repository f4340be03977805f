#include "localapi/types/decode.hpp"

#include "localapi/types/record_readers.hpp"

namespace rurored::localapi::types {
namespace {

// One value read by `read` into `out`, then only whitespace.
template <class T, class Read>
[[nodiscard]] std::expected<T, JsonError> decode_into(std::string_view bytes, T out, Read read) {
  JsonReader reader(bytes);
  if (!read(reader, out) || !reader.finish()) return std::unexpected(reader.error());
  return out;
}

template <class T, class Read>
[[nodiscard]] std::expected<T, JsonError> decode_with(std::string_view bytes, Read read) {
  return decode_into(bytes, T{}, read);
}

bool read_any(JsonReader& r, nlohmann::json& out) {
  return r.parse_value(out);
}

}  // namespace

template <>
std::expected<Prefs, JsonError> decode<Prefs>(std::string_view bytes) {
  return decode_with<Prefs>(bytes, read_prefs);
}

template <>
std::expected<Status, JsonError> decode<Status>(std::string_view bytes) {
  return decode_with<Status>(bytes, read_status);
}

std::expected<Status, JsonError> decode_status(std::string_view bytes, std::size_t peers_room) {
  Status out;
  out.peer.reserve(peers_room);
  return decode_into(bytes, std::move(out), read_status);
}

template <>
std::expected<Notify, JsonError> decode<Notify>(std::string_view bytes) {
  return decode_with<Notify>(bytes, read_notify);
}

template <>
std::expected<ErrorJson, JsonError> decode<ErrorJson>(std::string_view bytes) {
  return decode_with<ErrorJson>(bytes, read_error_json);
}

template <>
std::expected<nlohmann::json, JsonError> decode<nlohmann::json>(std::string_view bytes) {
  return decode_with<nlohmann::json>(bytes, read_any);
}

}  // namespace rurored::localapi::types
