/*
 * Sends requests to the daemon and turns each answer into a record, a plain success or an Error.
 * send does one exchange on a new connection; call has exchange run send and read the body under
 * one deadline. The typed methods decode or drop the bytes that call gives, after that deadline.
 * The notification stream wraps send alone, because its body must stay open past the deadline.
 */
#include "localapi/client.hpp"

#include "base/utf8.hpp"
#include "localapi/deadline.hpp"
#include "localapi/http/unix_socket.hpp"
#include "localapi/json_text.hpp"

namespace rurored::localapi {
namespace {

// Joins sending and reading into one awaitable, so that call can put a single deadline over both.
// The client is held by reference and the method and path as views, so they must outlive the wait.
asio::awaitable<std::expected<std::string, Error>> exchange(const Client& client,
                                                            std::string_view method,
                                                            std::string_view path,
                                                            std::optional<std::string> body) {
  auto response = co_await client.send(method, path, std::move(body));
  if (!response) co_return std::unexpected(std::move(response.error()));
  co_return co_await http::Response::bytes(std::move(*response));
}

asio::awaitable<std::expected<void, Error>> discard_body(std::expected<std::string, Error> bytes) {
  // The body was read to its end before this, so a failure or timeout in the middle of it is still
  // an error although its bytes go unused.
  if (!bytes) co_return std::unexpected(std::move(bytes.error()));
  co_return std::expected<void, Error>{};
}

}  // namespace

Client::Client() : Client(std::string(DEFAULT_SOCKET_PATH)) {}

Client::Client(std::string socket_path, std::chrono::nanoseconds call_timeout)
    : socket_path_(std::move(socket_path)), call_timeout_(call_timeout) {}

asio::awaitable<std::expected<http::Response, Error>> Client::send(
    std::string_view method, std::string_view path, std::optional<std::string> body) const {
  auto transport = co_await http::connect_unix(socket_path_);
  if (!transport) co_return std::unexpected(Error::unreachable(socket_path_, transport.error()));
  auto response = co_await http::roundtrip(std::move(*transport), method, path, body);
  if (!response) co_return std::unexpected(std::move(response.error()));
  if (response->status_code >= 200 && response->status_code <= 299) co_return std::move(*response);
  // Copied out first, because the response is moved from below.
  const auto status_code = response->status_code;
  std::string message;
  {
    // Read where it lies, and let go before the error travels on: a huge body is not held twice.
    const auto error_body = co_await http::Response::bytes(std::move(*response));
    // An error body that fails to read does not hide the status: the answer is still an Api error,
    // with its message made from an empty view.
    message = error_message(error_body ? std::string_view(*error_body) : std::string_view());
  }
  co_return std::unexpected(Error::api(status_code, std::move(message)));
}

asio::awaitable<std::expected<std::string, Error>> Client::call(
    std::string_view method, std::string_view path, std::optional<std::string> body) const {
  co_return co_await with_deadline(exchange(*this, method, path, std::move(body)), call_timeout_);
}

asio::awaitable<std::expected<types::Status, Error>> Client::status(std::size_t peers_room) const {
  co_return co_await call_decoded<types::Status>(
      "GET", "/localapi/v0/status", std::nullopt, [peers_room](std::string&& bytes) {
        return types::decode_status_taking(std::move(bytes), peers_room);
      });
}

asio::awaitable<std::expected<types::Status, Error>> Client::status_without_peers() const {
  co_return co_await call_json<types::Status>("GET", "/localapi/v0/status?peers=false",
                                              std::nullopt);
}

asio::awaitable<std::expected<types::Prefs, Error>> Client::prefs() const {
  co_return co_await call_json<types::Prefs>("GET", "/localapi/v0/prefs", std::nullopt);
}

asio::awaitable<std::expected<nlohmann::json, Error>> Client::prefs_json() const {
  co_return co_await call_json<nlohmann::json>("GET", "/localapi/v0/prefs", std::nullopt);
}

asio::awaitable<std::expected<types::Prefs, Error>> Client::edit_prefs(
    const types::PrefsPatch& patch) const {
  co_return co_await call_json<types::Prefs>("PATCH", "/localapi/v0/prefs",
                                             json_text(patch.to_json()));
}

asio::awaitable<std::expected<types::Prefs, Error>> Client::set_want_running(bool on) const {
  types::PrefsPatch patch;
  patch.want_running = on;
  // Awaited here and not handed back as an awaitable: edit_prefs takes the patch by reference, and
  // this frame keeps it alive.
  co_return co_await edit_prefs(patch);
}

asio::awaitable<std::expected<types::Prefs, Error>> Client::set_exit_node(std::string id) const {
  types::PrefsPatch patch;
  patch.exit_node_id = std::move(id);
  co_return co_await edit_prefs(patch);
}

asio::awaitable<std::expected<void, Error>> Client::start(
    const types::StartOptions& options) const {
  co_return co_await discard_body(
      co_await call("POST", "/localapi/v0/start", options.to_json_text()));
}

asio::awaitable<std::expected<void, Error>> Client::login_interactive() const {
  co_return co_await discard_body(
      co_await call("POST", "/localapi/v0/login-interactive", std::nullopt));
}

asio::awaitable<std::expected<void, Error>> Client::logout() const {
  co_return co_await discard_body(co_await call("POST", "/localapi/v0/logout", std::nullopt));
}

asio::awaitable<std::expected<IpnBusWatcher, Error>> Client::watch_ipn_bus(
    std::uint64_t mask) const {
  const std::string path = "/localapi/v0/watch-ipn-bus?mask=" + std::to_string(mask);
  // For an answer outside 2xx, send also reads the error body, so that reading falls under the
  // deadline too.
  auto response = co_await with_deadline(send("GET", path, std::nullopt), call_timeout_);
  if (!response) co_return std::unexpected(std::move(response.error()));
  co_return IpnBusWatcher(std::move(response->body));
}

std::string error_message(std::string_view body) {
  // The record's text is returned as it is; the trim and the limit below apply to plain text only.
  if (auto record = types::decode<types::ErrorJson>(body)) return std::move(record->error);
  // Trimmed before it is decoded (an ill-formed part stops the trim as its U+FFFD would), and only
  // the head that can reach the message is decoded: U+FFFD takes three bytes for each bad one.
  // Decoding never shortens, so the head holds every byte of a message within the limit.
  const std::string_view trimmed = utf8::trim(body);
  // With a limit of 65536 the head is at most 65540 bytes. A character cut at its end starts at
  // offset 65537 or later, past the limit, so its replacement cannot show in the message. A longer
  // body still leaves more than 65536 bytes here, which is how the next line knows to shorten it.
  std::string text = utf8::lossy(trimmed.substr(0, ERROR_MESSAGE_MAX_BYTES + 4));
  if (text.size() > ERROR_MESSAGE_MAX_BYTES) return utf8::shortened(text, ERROR_MESSAGE_MAX_BYTES);
  return text;
}

}  // namespace rurored::localapi
