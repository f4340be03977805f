#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "localapi/error.hpp"
#include "localapi/http/response.hpp"
#include "localapi/ipn_bus_watcher.hpp"
#include "localapi/types/decode.hpp"
#include "localapi/types/prefs.hpp"
#include "localapi/types/prefs_patch.hpp"
#include "localapi/types/status.hpp"

namespace rurored::localapi {

inline constexpr std::string_view DEFAULT_SOCKET_PATH = "/run/vevodivo/derudarid.sock";
// Bounds every call from connecting to the end of the body.
inline constexpr std::chrono::nanoseconds CALL_TIMEOUT = std::chrono::seconds(15);

// The handle on the daemon's local API: a socket path and nothing else, so any number of tasks
// may use one Client at once. Every request opens a connection of its own.
class Client {
 public:
  // The daemon's default socket.
  Client();
  explicit Client(std::string socket_path, std::chrono::nanoseconds call_timeout = CALL_TIMEOUT);

  [[nodiscard]] const std::string& socket_path() const { return socket_path_; }
  [[nodiscard]] std::chrono::nanoseconds call_timeout() const { return call_timeout_; }

  // One exchange with no deadline: a 2xx Response with its body unread, or an error (an answer
  // outside 2xx becomes Api once its body is read).
  [[nodiscard]] asio::awaitable<std::expected<http::Response, Error>> send(
      std::string_view method, std::string_view path, std::optional<std::string> body) const;

  // The whole body of a 2xx answer, under the call deadline.
  [[nodiscard]] asio::awaitable<std::expected<std::string, Error>> call(
      std::string_view method, std::string_view path, std::optional<std::string> body) const;

  // call, then the body decoded as T (not under the deadline).
  template <types::Decodable T>
  [[nodiscard]] asio::awaitable<std::expected<T, Error>> call_json(
      std::string_view method, std::string_view path, std::optional<std::string> body) const {
    co_return co_await call_decoded<T>(method, path, std::move(body), types::decode<T>);
  }

  // The status, with room for `peers_room` peers made before they are read (the count the caller
  // last saw, so that the list is allocated once).
  [[nodiscard]] asio::awaitable<std::expected<types::Status, Error>> status(
      std::size_t peers_room = 0) const;
  [[nodiscard]] asio::awaitable<std::expected<types::Status, Error>> status_without_peers() const;
  [[nodiscard]] asio::awaitable<std::expected<types::Prefs, Error>> prefs() const;
  [[nodiscard]] asio::awaitable<std::expected<nlohmann::json, Error>> prefs_json() const;
  [[nodiscard]] asio::awaitable<std::expected<types::Prefs, Error>> edit_prefs(
      const types::PrefsPatch& patch) const;
  [[nodiscard]] asio::awaitable<std::expected<types::Prefs, Error>> set_want_running(bool on) const;
  [[nodiscard]] asio::awaitable<std::expected<types::Prefs, Error>> set_exit_node(
      std::string id) const;
  [[nodiscard]] asio::awaitable<std::expected<void, Error>> start(
      const types::StartOptions& options) const;
  [[nodiscard]] asio::awaitable<std::expected<void, Error>> login_interactive() const;
  [[nodiscard]] asio::awaitable<std::expected<void, Error>> logout() const;

  // Subscribes to the notification stream; the deadline covers only the answer's head.
  [[nodiscard]] asio::awaitable<std::expected<IpnBusWatcher, Error>> watch_ipn_bus(
      std::uint64_t mask) const;

 private:
  // call, then the body decoded by `decode`, which may take it over (not under the deadline).
  template <class T, class Decode>
  [[nodiscard]] asio::awaitable<std::expected<T, Error>> call_decoded(
      std::string_view method, std::string_view path, std::optional<std::string> body,
      Decode decode) const {
    auto bytes = co_await call(method, path, std::move(body));
    if (!bytes) co_return std::unexpected(std::move(bytes.error()));
    auto record = decode(std::move(*bytes));
    if (!record) co_return std::unexpected(Error::decode(std::move(record.error())));
    co_return std::move(*record);
  }

  std::string socket_path_;
  std::chrono::nanoseconds call_timeout_;
};

// Bytes of an error body's plain text that its message keeps. No daemon's error text comes near
// it; a huge one would be copied into every error that carries it, and its control characters
// written six bytes each into the snapshot's JSON.
inline constexpr std::size_t ERROR_MESSAGE_MAX_BYTES = 64 * 1024;

// The message of an error answer: the daemon's {"error": text} record, else the body as text,
// trimmed, and past ERROR_MESSAGE_MAX_BYTES cut at a character's end with U+2026.
[[nodiscard]] std::string error_message(std::string_view body);

}  // namespace rurored::localapi
