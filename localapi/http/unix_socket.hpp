#pragma once

#include <memory>
#include <string_view>

#include <asio/awaitable.hpp>

#include "localapi/http/transport.hpp"

namespace rurored::localapi::http {

// Connects a non-blocking, close-on-exec Unix stream socket on the calling coroutine's executor.
// A path whose first byte is NUL names an abstract socket.
[[nodiscard]] asio::awaitable<IoResult<std::unique_ptr<Transport>>> connect_unix(
    std::string_view socket_path);

}  // namespace rurored::localapi::http
