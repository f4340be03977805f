// Arbitrary bytes as the daemon's answer: head parsing and every body framing, read in pieces
// whose sizes the input also chooses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "localapi/http/response.hpp"
#include "tests/localapi/memory_transport.hpp"
#include "tests/support/run_sync.hpp"

namespace rurored {
namespace {

asio::awaitable<int> exchange(std::vector<std::string> pieces, const char* method, bool ready) {
  testing_support::MemoryTransport::Log log;
  auto transport = std::make_unique<testing_support::MemoryTransport>(std::move(pieces), log,
                                                                      std::nullopt, ready);
  auto response =
      co_await localapi::http::roundtrip(std::move(transport), method, "/", std::nullopt);
  if (!response) {
    (void)response.error().text();
    co_return 0;
  }
  auto body = co_await localapi::http::Response::bytes(std::move(*response));
  if (!body) (void)body.error().text();
  co_return 1;
}

int run_one(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const char* method = (data[0] & 1) != 0 ? "HEAD" : "GET";
  const std::size_t step = 1 + data[1] % 64;  // 1 to 64 bytes per read
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    pieces.emplace_back(bytes.substr(at, step));
  }
  const bool ready = (data[0] & 2) != 0;  // bytes found ready on every other read
  (void)testing_support::run_sync(exchange(std::move(pieces), method, ready));
  return 0;
}

}  // namespace
}  // namespace rurored

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return rurored::run_one(data, size);
}
