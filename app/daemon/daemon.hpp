#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "app/conflict/stock_client.hpp"
#include "app/daemon/clock.hpp"
#include "app/daemon/shell.hpp"
#include "app/daemon/snapshot.hpp"
#include "app/daemon/wake_signal.hpp"
#include "localapi/client.hpp"

namespace rurored::daemon {

// One interactive sign-in started by this application.
struct LoginAttempt {
  std::optional<std::string> opened_url;  // the login URL already opened for this attempt
  Clock::Monotonic started;
  bool was_connected = false;  // a re-authentication of a connected device
};

// A key-expiry stage announced in this run, kept even when the file cannot be written.
struct AnnouncedExpiry {
  localapi::types::Instant expiry;
  std::int64_t stage = 0;
};

// A stored snapshot: shared, never changed, so storing and reading it copies no peers.
using SharedSnapshot = std::shared_ptr<const Snapshot>;

// The state the engine's operations share, guarded by the Daemon's one mutex.
struct Inner {
  SharedSnapshot snapshot = std::make_shared<const Snapshot>(initial_snapshot());
  std::optional<std::string> error;
  std::optional<std::string> conflict_seen;
  std::optional<LoginAttempt> login;
  std::optional<ConnState> last_state;
  std::uint64_t snapshot_number = 0;  // numbers every stored snapshot, newest highest
  std::optional<AnnouncedExpiry> announced_expiry;
};

template <class T>
inline constexpr bool is_awaitable_v = false;
template <class T>
inline constexpr bool is_awaitable_v<asio::awaitable<T>> = true;

// The engine's one shared state object: the client, the guarded inner state, the wake signal of
// the refresh loop, and the shell, clock and probe it works with. Lives as long as the process.
class Daemon {
 public:
  Daemon(localapi::Client client, Shell& shell, Clock& clock, conflict::Probe& probe,
         asio::any_io_executor executor);

  // VEVODIVO_SOCKET when set to non-empty UTF-8, else the default socket.
  [[nodiscard]] static localapi::Client client_from_environment();

  [[nodiscard]] const localapi::Client& client() const { return client_; }
  [[nodiscard]] Shell& shell() const { return shell_; }
  [[nodiscard]] Clock& clock() const { return clock_; }
  [[nodiscard]] conflict::Probe& probe() const { return probe_; }
  [[nodiscard]] WakeSignal& wake() { return wake_; }

  // A copy of the stored snapshot.
  [[nodiscard]] Snapshot snapshot() const;
  // Replaces the stored action error; the next snapshot carries it. Does not wake the loop.
  void set_error(std::optional<std::string> error);

  // Runs `section` with the inner state locked. It must be plain synchronous code: the lock is
  // never held across a suspension, so a coroutine is refused at compile time.
  template <class F>
  decltype(auto) with_inner(F&& section) {
    static_assert(!is_awaitable_v<std::invoke_result_t<F&, Inner&>>,
                  "never hold the daemon's lock across a co_await");
    std::lock_guard lock(mutex_);
    return std::forward<F>(section)(inner_);
  }

  // Sends snapshot number `number` to the page and the tray unless a newer one already went
  // out, so overlapping refreshes never leave an older snapshot on screen.
  void publish(std::uint64_t number, const Snapshot& snapshot);

 private:
  localapi::Client client_;
  Shell& shell_;
  Clock& clock_;
  conflict::Probe& probe_;
  mutable std::mutex mutex_;
  Inner inner_;
  WakeSignal wake_;
  // Held while a snapshot is emitted and the tray rebuilt; never together with mutex_.
  std::mutex publish_mutex_;
  std::uint64_t published_number_ = 0;
};

}  // namespace rurored::daemon
