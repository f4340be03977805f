#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rurored::testd {

// What a blocking read collected.
struct Received {
  std::string bytes;
  bool ended = false;  // the peer closed the connection, or a read failed
  int error = 0;       // errno of the failed read; 0 for a clean end
};

// A plain blocking Unix socket client, to look at the daemon's bytes without any HTTP code in
// between. Connects at construction; a path beginning with NUL names an abstract socket.
class BlockingClient {
 public:
  explicit BlockingClient(const std::string& path);
  ~BlockingClient();
  BlockingClient(const BlockingClient&) = delete;
  BlockingClient& operator=(const BlockingClient&) = delete;

  [[nodiscard]] bool connected() const { return connected_; }
  void send(std::string_view bytes);
  // Until `count` bytes have come, the connection ends, or `bound` passes.
  [[nodiscard]] Received read(std::size_t count = std::string::npos,
                              std::chrono::milliseconds bound = std::chrono::seconds(5));

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// A request with the client's fixed headers: Content-Length with a body, or 0 for a method other
// than GET without one.
[[nodiscard]] std::string encode_request(std::string_view method, std::string_view target,
                                         std::optional<std::string_view> body = std::nullopt);

// Connects, sends `bytes` and reads the answer to its end.
[[nodiscard]] Received round_trip(const std::string& path, const std::string& bytes);

struct Answer {
  int status = 0;
  std::string body;  // everything after the head
};

// Status code and body of an answer whose body is not chunked.
[[nodiscard]] Answer parse_answer(std::string_view bytes);

}  // namespace rurored::testd
