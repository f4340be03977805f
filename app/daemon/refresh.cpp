#include "app/daemon/refresh.hpp"

#include <chrono>

#include <asio/experimental/awaitable_operators.hpp>

#include "app/daemon/build_snapshot.hpp"
#include "app/daemon/key_expiry.hpp"
#include "app/daemon/texts.hpp"

namespace rurored::daemon {
namespace {

// Ends a stored sign-in attempt that the status shows is over.
void end_finished_attempt(Inner& inner, const localapi::types::Status& status,
                          Clock::Monotonic now) {
  if (!inner.login) return;
  const bool running = status.backend_state == localapi::types::BackendState::Running;
  if ((running && !inner.login->was_connected) ||
      now - inner.login->started > LOGIN_ATTEMPT_MAX_AGE) {
    inner.login.reset();
  }
}

}  // namespace

asio::awaitable<SharedSnapshot> refresh(Daemon& daemon) {
  using namespace asio::experimental::awaitable_operators;
  const localapi::Client& client = daemon.client();
  auto [status, prefs] = co_await (client.status() && client.prefs());

  const auto now_monotonic = daemon.clock().monotonic_now();
  auto [signing_in, error] = daemon.with_inner([&](Inner& inner) {
    if (status) end_finished_attempt(inner, *status, now_monotonic);
    return std::pair{inner.login.has_value(), inner.error};
  });

  std::optional<std::string> conflict = daemon.probe().stock_client_running();
  std::optional<localapi::types::Prefs> maybe_prefs;
  if (prefs) maybe_prefs = std::move(*prefs);
  Snapshot snapshot =
      build_snapshot(client.socket_path(), std::move(status), std::move(maybe_prefs), signing_in,
                     std::move(error), std::move(conflict), daemon.clock().utc_now());

  const auto stored = std::make_shared<const Snapshot>(std::move(snapshot));
  SharedSnapshot replaced;  // released after the lock: freeing thousands of peers takes a while
  auto [changed, number, previous] = daemon.with_inner([&](Inner& inner) {
    const bool differs = !(*stored == *inner.snapshot);
    replaced = std::exchange(inner.snapshot, stored);
    const std::uint64_t count = ++inner.snapshot_number;
    return std::tuple{differs, count, std::exchange(inner.last_state, stored->state)};
  });
  replaced.reset();

  if (changed) daemon.publish(number, *stored);
  check_key_expiry(daemon, *stored);
  if (previous == ConnState::Ruroreded && stored->state == ConnState::NeedsLogin) {
    notify(daemon, SIGN_IN_EXPIRED_TITLE, SIGN_IN_EXPIRED_BODY);
  }
  co_await stop_on_conflict(daemon, *stored);
  co_return stored;
}

asio::awaitable<void> stop_on_conflict(Daemon& daemon, const Snapshot& snapshot) {
  if (!snapshot.conflict) {
    daemon.with_inner([](Inner& inner) { inner.conflict_seen.reset(); });
    co_return;
  }
  if (snapshot.state != ConnState::Ruroreded && snapshot.state != ConnState::Starting) co_return;
  const bool first_sight = daemon.with_inner([&](Inner& inner) {
    if (inner.conflict_seen == snapshot.conflict) return false;
    inner.conflict_seen = snapshot.conflict;
    return true;
  });
  if (!first_sight) co_return;

  const std::string message = conflict_message(snapshot).value_or("");
  auto switched_off = co_await daemon.client().set_want_running(false);
  if (switched_off) {
    notify(daemon, CONFLICT_STOPPED_TITLE, message);
  } else {
    notify(daemon, CONFLICT_STOP_FAILED_TITLE,
           fill(CONFLICT_STOP_FAILED_BODY_TEMPLATE, message, err_text(switched_off.error())));
  }
  daemon.set_error(message);
  daemon.wake().notify_one();
}

void notify(Daemon& daemon, std::string_view title, std::string_view body) {
  auto shown = daemon.shell().show_notification(title, escape_markup(body));
  if (!shown) daemon.shell().log_line(fill(NOTIFICATION_LINE_TEMPLATE, shown.error()));
}

std::optional<std::string> conflict_message(const Snapshot& snapshot) {
  if (!snapshot.conflict) return std::nullopt;
  return fill(CONFLICT_MESSAGE_TEMPLATE, *snapshot.conflict);
}

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace rurored::daemon
