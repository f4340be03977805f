/*
 * Exchanges raw bytes with a server on a Unix stream socket, using blocking calls and a time limit
 * on reading. round_trip shows the usual order: the constructor connects, send writes the request,
 * and read collects until the peer closes or time runs out. encode_request prepares the bytes for
 * it and parse_answer takes the result apart. Socket failures are not thrown but show up in
 * connected() or in Received.
 */
#include "tests/support/blocking_client.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rurored::testd {

BlockingClient::BlockingClient(const std::string& path)
    : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_un address{};
  // The strict bound leaves room for the closing NUL, which the zeroed address already holds.
  // Returning here leaves connected_ false.
  if (fd_ < 0 || path.empty() || path.size() >= sizeof address.sun_path) return;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  const bool abstract = path[0] == '\0';
  // The length tells the kernel where the name ends. A file path counts its closing NUL, so
  // "/tmp/s" adds 7; an abstract name is just its own bytes, and one NUL more would name a
  // different socket.
  const auto size = offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 0 : 1);
  connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0;
}

BlockingClient::~BlockingClient() {
  if (fd_ >= 0) ::close(fd_);
}

void BlockingClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE could end the
    // test process. The call may take only part of the bytes, hence the loop.
    const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

Received BlockingClient::read(std::size_t count, std::chrono::milliseconds bound) {
  Received received;
  // Fixed once for the whole read, so a peer that trickles bytes cannot stretch the limit.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  char buffer[4096];
  // Checked only between receives, so the result can be longer than `count`.
  while (received.bytes.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    // Running out of time leaves `ended` false, which tells a silent peer from a closed one.
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    const auto got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) {
      received.ended = true;
      received.error = got < 0 ? errno : 0;
      break;
    }
    received.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return received;
}

std::string encode_request(std::string_view method, std::string_view target,
                           std::optional<std::string_view> body) {
  std::string out = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  out += "Host: local-tailscaled.sock\r\nSec-Tailscale: localapi\r\n";
  if (body) {
    out += "Content-Type: application/json\r\nContent-Length: ";
    out += std::to_string(body->size()) + "\r\n";
  } else if (method != "GET") {
    out += "Content-Length: 0\r\n";
  }
  out += "\r\n";
  if (body) out += *body;
  return out;
}

Received round_trip(const std::string& path, const std::string& bytes) {
  BlockingClient client(path);
  if (!client.connected()) return {{}, true, errno};
  client.send(bytes);
  return client.read();
}

Answer parse_answer(std::string_view bytes) {
  Answer answer;
  // "HTTP/1.1 " and three digits
  if (bytes.size() >= 12) {
    for (const char digit : bytes.substr(9, 3)) {
      if (digit < '0' || digit > '9') return answer;
      // "204" builds up as 2, 20, 204.
      answer.status = answer.status * 10 + (digit - '0');
    }
  }
  if (const auto end = bytes.find("\r\n\r\n"); end != std::string_view::npos) {
    answer.body = bytes.substr(end + 4);
  }
  return answer;
}

}  // namespace rurored::testd
