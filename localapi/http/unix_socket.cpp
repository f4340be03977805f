/*
 * Opens a Unix stream socket and wraps it as a Transport. `connect_unix` turns the path into a
 * kernel address, creates and connects the descriptor, and hands the connected socket to a
 * SocketTransport, which owns it from then on. Reads try the descriptor directly first and wait in
 * the reactor only when it is empty; one flag carries that finding from one call to the next.
 * Failures come back as IoError values, not exceptions.
 */
#include "localapi/http/unix_socket.hpp"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace rurored::localapi::http {
namespace {

using Socket = asio::experimental::as_tuple_t<asio::use_awaitable_t<>>::as_default_on_t<
    asio::local::stream_protocol::socket>;

// System errors keep their errno; an Asio error of another category, such as end of file, has no
// errno and keeps only its text, with code 0.
IoError from_error_code(const asio::error_code& ec) {
  if (ec.category() == asio::system_category()) return IoError::from_errno(ec.value());
  return IoError::other(ec.message());
}

class SocketTransport final : public Transport {
 public:
  explicit SocketTransport(Socket socket) : socket_(std::move(socket)) {}

  std::optional<IoResult<std::size_t>> try_read(std::span<char> buffer) override {
    for (;;) {
      const ssize_t n = ::recv(socket_.native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
      // Set on each attempt, so a later `read` knows whether a further recv would be wasted. EINTR
      // leaves it false and the call is repeated.
      found_empty_ = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (found_empty_) return std::nullopt;
      return std::unexpected(IoError::from_errno(errno));
    }
  }

  asio::awaitable<IoResult<std::size_t>> read(std::span<char> buffer) override {
    // Bytes already waiting are taken at once; only an empty socket goes through the reactor,
    // at once when the last try found it empty. Waiting is what a deadline cancels, so a
    // trickling peer is still cut off.
    for (;;) {
      if (!found_empty_) {
        if (auto ready = try_read(buffer)) co_return std::move(*ready);
      }
      auto [ec] = co_await socket_.async_wait(asio::socket_base::wait_read);
      // Readiness makes the flag stale: left true, the loop would wait again and never reach recv.
      found_empty_ = false;
      if (ec) co_return std::unexpected(from_error_code(ec));
    }
  }

  asio::awaitable<IoResult<std::size_t>> write(std::span<const char> bytes) override {
    // Asio sends with MSG_NOSIGNAL: a closed peer is an error here, never a SIGPIPE.
    auto [ec, n] = co_await socket_.async_write_some(asio::buffer(bytes.data(), bytes.size()));
    if (ec) co_return std::unexpected(from_error_code(ec));
    // May be less than `bytes.size()`; the caller has to send the rest.
    co_return n;
  }

  // Nothing is buffered in this class, so there is nothing to push out.
  asio::awaitable<IoResult<void>> flush() override { co_return IoResult<void>{}; }

  // Closes the sending half only; the peer's remaining bytes can still be read.
  IoResult<void> shutdown_write() override {
    asio::error_code ec;
    socket_.shutdown(asio::socket_base::shutdown_send, ec);
    if (ec) return std::unexpected(from_error_code(ec));
    return {};
  }

 private:
  Socket socket_;
  bool found_empty_ = false;  // the last try_read would have had to wait
};

struct Address {
  sockaddr_un address{};
  socklen_t length = 0;
};

IoResult<Address> make_address(std::string_view path) {
  Address out;
  out.address.sun_family = AF_UNIX;
  constexpr std::size_t capacity = sizeof(out.address.sun_path);
  // Its terminating NUL alone would make an empty path the abstract name "", which is no address.
  if (path.empty()) return std::unexpected(IoError::other("the socket path is empty"));
  if (!path.empty() && path.front() == '\0') {
    const std::string_view name = path.substr(1);
    // The leading NUL takes one byte of sun_path, so the longest name accepted, capacity - 1,
    // fills it exactly.
    if (name.size() >= capacity) {
      return std::unexpected(IoError::other("abstract socket name must be shorter than SUN_LEN"));
    }
    std::memcpy(out.address.sun_path + 1, name.data(), name.size());
    // An abstract name has no terminator; the length alone ends it. "\0abc" counts offsetof + 1 +
    // 3, and a longer length would name a different socket.
    out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return out;
  }
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(IoError::other("paths must not contain interior null bytes"));
  }
  if (path.size() >= capacity) {
    return std::unexpected(IoError::other("path must be shorter than SUN_LEN"));
  }
  std::memcpy(out.address.sun_path, path.data(), path.size());
  // Counts the terminating NUL, which the zeroed sun_path already holds; the size check above kept
  // a byte for it.
  out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return out;
}

}  // namespace

asio::awaitable<IoResult<std::unique_ptr<Transport>>> connect_unix(std::string_view socket_path) {
  // Copies the path before the first suspension, but the body starts only when awaited, so the
  // caller's view must live until then.
  const auto address = make_address(socket_path);
  if (!address) co_return std::unexpected(address.error());

  // Made by hand so that the descriptor is close-on-exec from its first instant.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) co_return std::unexpected(IoError::from_errno(errno));
  Socket socket(co_await asio::this_coro::executor);
  asio::error_code ec;
  socket.assign(asio::local::stream_protocol(), fd, ec);
  // After a failed assign the socket does not own `fd`, hence the close by hand. Once assigned,
  // its destructor closes it on every early return below.
  if (ec) {
    ::close(fd);
    co_return std::unexpected(from_error_code(ec));
  }

  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address->address), address->length) != 0) {
    const int err = errno;
    if (err != EINPROGRESS) co_return std::unexpected(IoError::from_errno(err));
    auto [wait_ec] = co_await socket.async_wait(asio::socket_base::wait_write);
    if (wait_ec) co_return std::unexpected(from_error_code(wait_ec));
    // Writable means only that the attempt has ended; SO_ERROR tells how, with 0 for connected.
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) so_error = errno;
    if (so_error != 0) co_return std::unexpected(IoError::from_errno(so_error));
  }
  co_return std::make_unique<SocketTransport>(std::move(socket));
}

}  // namespace rurored::localapi::http
