#pragma once

#include <concepts>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "localapi/types/error_json.hpp"
#include "localapi/types/json_error.hpp"
#include "localapi/types/notify.hpp"
#include "localapi/types/prefs.hpp"
#include "localapi/types/status.hpp"

namespace rurored::localapi::types {

// The records that have a reader: only these can be decoded.
template <class T>
concept Decodable = std::same_as<T, Prefs> || std::same_as<T, Status> || std::same_as<T, Notify> ||
    std::same_as<T, ErrorJson> || std::same_as<T, nlohmann::json>;

// Decodes one whole body (or one trimmed stream line) as a record: exactly one JSON value of the
// record's form, then nothing but JSON whitespace. Nesting is limited to 128 levels.
template <Decodable T>
[[nodiscard]] std::expected<T, JsonError> decode(std::string_view bytes);

template <>
[[nodiscard]] std::expected<Prefs, JsonError> decode<Prefs>(std::string_view bytes);
template <>
[[nodiscard]] std::expected<Status, JsonError> decode<Status>(std::string_view bytes);
// decode<Status> with room for `peers_room` peers made before the Peer map is read: a caller that
// knows about how many there are has the list allocated once, not moved through every doubling.
[[nodiscard]] std::expected<Status, JsonError> decode_status(std::string_view bytes,
                                                             std::size_t peers_room);
// The same, taking the body over: the one string of at least three quarters of it, when it holds
// no escape, is moved into its field in the body's own buffer rather than copied, so that a huge
// answer is not held twice. The result, or the error, is the same as the other decode's.
[[nodiscard]] std::expected<Status, JsonError> decode_status_taking(std::string&& body,
                                                                    std::size_t peers_room);
template <>
[[nodiscard]] std::expected<Notify, JsonError> decode<Notify>(std::string_view bytes);
template <>
[[nodiscard]] std::expected<ErrorJson, JsonError> decode<ErrorJson>(std::string_view bytes);
// Any JSON value: objects keep their members sorted by key, a repeated member keeps the later
// value, integers stay exact.
template <>
[[nodiscard]] std::expected<nlohmann::json, JsonError> decode<nlohmann::json>(
    std::string_view bytes);

}  // namespace rurored::localapi::types
