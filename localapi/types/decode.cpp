#include "localapi/types/decode.hpp"

#include <cstring>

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

std::expected<Status, JsonError> decode_status_taking(std::string&& body, std::size_t peers_room) {
  Status out;
  out.peer.reserve(peers_room);
  JsonReader reader(body);
  // Only one string can be this long, and the buffer it keeps is at most a third larger than it.
  reader.leave_in_input(body.size() - body.size() / 4);
  if (!read_status(reader, out) || !reader.finish()) return std::unexpected(reader.error());
  const auto left = reader.left_in_input();
  // A field read again later (a peer's name given twice) no longer holds it: nothing to move.
  std::string* field = left ? text_left_in_input(out) : nullptr;
  if (field != nullptr) {
    // Only now, with the whole value read, is the body changed under the reader's views.
    std::memmove(body.data(), body.data() + left->offset, left->size);
    body.resize(left->size);
    *field = std::move(body);
  }
  return out;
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
