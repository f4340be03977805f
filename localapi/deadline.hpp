#pragma once

#include <chrono>
#include <expected>
#include <optional>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "localapi/error.hpp"

namespace rurored::localapi {

namespace detail {

// Sets `out` to the operation's result, or leaves it empty when the deadline came first.
template <class T>
asio::awaitable<void> race_deadline(asio::awaitable<std::expected<T, Error>> operation,
                                    std::chrono::nanoseconds timeout,
                                    std::optional<std::expected<T, Error>>& out) {
  using namespace asio::experimental::awaitable_operators;
  auto run = [](asio::awaitable<std::expected<T, Error>> op,
                std::optional<std::expected<T, Error>>& finished) -> asio::awaitable<void> {
    auto result = co_await std::move(op);
    const auto state = co_await asio::this_coro::cancellation_state;
    // A failure seen after the deadline fired is the abandonment itself, not an answer.
    if (result || state.cancelled() == asio::cancellation_type::none) finished = std::move(result);
  };
  asio::steady_timer timer(co_await asio::this_coro::executor, timeout);
  co_await (run(std::move(operation), out) ||
            timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
}

}  // namespace detail

// Runs `operation` until `timeout` passes, then abandons it (destroying its socket) and gives
// Timeout. An operation that has succeeded when the deadline fires keeps its result.
template <class T>
[[nodiscard]] asio::awaitable<std::expected<T, Error>> with_deadline(
    asio::awaitable<std::expected<T, Error>> operation, std::chrono::nanoseconds timeout) {
  std::optional<std::expected<T, Error>> finished;
  // Both sides run on one strand: the side that finishes first cancels the other, which on a
  // multi-threaded executor could otherwise be running at that very moment.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  co_await asio::co_spawn(strand, detail::race_deadline(std::move(operation), timeout, finished),
                          asio::use_awaitable);
  if (finished) co_return std::move(*finished);
  co_return std::unexpected(Error::timeout());
}

}  // namespace rurored::localapi
