#include "app/daemon/tasks.hpp"

#include <exception>

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/strand.hpp>

#include "app/daemon/notify.hpp"
#include "app/daemon/refresh.hpp"
#include "app/daemon/sign_in.hpp"
#include "app/daemon/texts.hpp"
#include "base/exception_text.hpp"
#include "localapi/ipn_bus_watcher.hpp"

namespace rurored::daemon {
namespace {

// How each task names itself in a line on standard error.
constexpr std::string_view REFRESH_LOOP_TASK = "refresh loop";
constexpr std::string_view WATCH_TASK = "watch-ipn-bus";

// One line on standard error for a failure that escaped `task`.
void log_failure(Daemon& daemon, std::string_view task, std::exception_ptr failure) {
  daemon.shell().log_line(std::string(task) + ": " + exception_text(failure));
}

auto report_to(Daemon& daemon, std::string_view task) {
  return [&daemon, task](std::exception_ptr failure) {
    if (failure) log_failure(daemon, task, failure);
  };
}

// True when the notification reports a change the snapshot should show.
bool reports_change(const localapi::types::Notify& n) {
  return n.login_finished || n.state || n.prefs || n.health || n.self_change || n.peers_changed ||
         n.peers_removed || n.peer_changed_patch;
}

// One subscription: read the stream until it breaks or ends. Scoped so that the connection is
// closed before the pause, not after it.
asio::awaitable<void> watch_round(Daemon& daemon, std::chrono::nanoseconds& delay) {
  auto watcher = co_await daemon.client().watch_ipn_bus(localapi::WATCH_MASK);
  if (!watcher) {
    if (watcher.error().kind != localapi::ErrorKind::Unreachable) {
      daemon.shell().log_line(fill(WATCH_IPN_BUS_LINE_TEMPLATE, watcher.error().text()));
    }
    co_return;
  }
  delay = WATCH_BACKOFF_FIRST;
  daemon.wake().notify_one();
  for (;;) {
    auto next = co_await watcher->next();
    if (!next || !*next) co_return;  // a broken or ended stream is dropped silently
    on_notify(daemon, std::move(**next));
  }
}

}  // namespace

void start(Daemon& daemon, asio::any_io_executor executor) {
  // Each task on a strand of its own: the loop's wait races a wake against a timer, and the side
  // that loses must not be running on another thread when it is cancelled.
  asio::co_spawn(
      asio::make_strand(executor),
      refresh_loop(daemon,
                   [&daemon]() -> asio::awaitable<void> { (void)co_await refresh(daemon); }),
      report_to(daemon, REFRESH_LOOP_TASK));
  asio::co_spawn(asio::make_strand(executor), watch_loop(daemon), report_to(daemon, WATCH_TASK));
}

asio::awaitable<void> refresh_loop(Daemon& daemon,
                                   std::function<asio::awaitable<void>()> refresh_once) {
  using namespace asio::experimental::awaitable_operators;
  for (;;) {
    // A round that throws (memory, a library) is logged and the loop goes on: ending it would
    // leave a stale state on screen for the rest of the process.
    std::exception_ptr failure;
    try {
      co_await refresh_once();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) log_failure(daemon, REFRESH_LOOP_TASK, failure);
    co_await (daemon.wake().wait() || daemon.clock().sleep_for(REFRESH_MAX_WAIT));
    co_await daemon.clock().sleep_for(REFRESH_PAUSE);
  }
}

asio::awaitable<void> watch_loop(Daemon& daemon) {
  std::chrono::nanoseconds delay = WATCH_BACKOFF_FIRST;
  for (;;) {
    // Like the refresh loop, the watcher outlives a round that throws.
    std::exception_ptr failure;
    try {
      co_await watch_round(daemon, delay);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) log_failure(daemon, WATCH_TASK, failure);
    daemon.wake().notify_one();
    co_await daemon.clock().sleep_for(delay);
    delay = std::min<std::chrono::nanoseconds>(delay * 2, WATCH_BACKOFF_MAX);
  }
}

void on_notify(Daemon& daemon, localapi::types::Notify notify) {
  if (notify.browse_to_url && !notify.browse_to_url->empty()) {
    if (daemon.signing_in()) open_login_url(daemon, *notify.browse_to_url);
  }
  if (notify.err_message && !notify.err_message->empty()) {
    daemon.set_error(std::move(*notify.err_message));
    daemon.wake().notify_one();
  }
  if (notify.login_finished) {
    const bool ended = daemon.end_sign_in();
    daemon.set_error(std::nullopt);
    if (ended) daemon::notify(daemon, SIGNED_IN_TITLE, SIGNED_IN_BODY);
  }
  if (reports_change(notify)) daemon.wake().notify_one();
}

}  // namespace rurored::daemon
