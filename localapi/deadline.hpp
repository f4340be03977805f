#pragma once

#include <chrono>
#include <expected>
#include <optional>

#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "localapi/error.hpp"

namespace localapi {

// Runs `operation` until `timeout` passes, then abandons it (destroying its socket) and gives
// Timeout. An operation that has succeeded when the deadline fires keeps its result.
template <class T>
[[nodiscard]] asio::awaitable<std::expected<T, Error>> with_deadline(
    asio::awaitable<std::expected<T, Error>> operation, std::chrono::nanoseconds timeout) {
  using namespace asio::experimental::awaitable_operators;
  std::optional<std::expected<T, Error>> finished;
  auto run = [](asio::awaitable<std::expected<T, Error>> op,
                std::optional<std::expected<T, Error>>& out) -> asio::awaitable<void> {
    auto result = co_await std::move(op);
    const auto state = co_await asio::this_coro::cancellation_state;
    // A failure seen after the deadline fired is the abandonment itself, not an answer.
    if (result || state.cancelled() == asio::cancellation_type::none) out = std::move(result);
  };
  asio::steady_timer timer(co_await asio::this_coro::executor, timeout);
  co_await (run(std::move(operation), finished) ||
            timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
  if (finished) co_return std::move(*finished);
  co_return std::unexpected(Error::timeout());
}

}  // namespace localapi
