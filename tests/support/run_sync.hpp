#pragma once

#include <exception>
#include <optional>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

namespace rurored::testing_support {

// Runs one coroutine to completion on `context`, which may have run before, and gives its result.
template <class T>
T run_sync(asio::io_context& context, asio::awaitable<T> task) {
  std::optional<T> result;
  std::exception_ptr failure;
  asio::co_spawn(context, std::move(task), [&](std::exception_ptr e, T value) {
    failure = e;
    if (!e) result.emplace(std::move(value));
  });
  context.restart();
  context.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// Runs one coroutine to completion on a fresh io_context and gives its result.
template <class T>
T run_sync(asio::awaitable<T> task) {
  asio::io_context context;
  return run_sync(context, std::move(task));
}

}  // namespace rurored::testing_support
