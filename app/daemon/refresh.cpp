#include "app/daemon/refresh.hpp"

#include <chrono>
#include <cstddef>

#include <asio/experimental/awaitable_operators.hpp>

#include "app/daemon/build_snapshot.hpp"
#include "app/daemon/key_expiry.hpp"
#include "app/daemon/notify.hpp"
#include "app/daemon/texts.hpp"

namespace rurored::daemon {

namespace {

struct StoredAfter {
  std::optional<ConnState> previous;  // the state stored by the previous refresh
  bool own_sign_out;                  // the sign-out of this application stored, or under way
};

// Stores the snapshot and sends it on when it changed.
StoredAfter store_and_publish(Daemon& daemon, const SharedSnapshot& stored) {
  if (held_text_size(*stored) <= KEPT_TEXT_LIMIT) {
    // Written once here, off the main thread; the page and get_snapshot take this very text.
    auto text = std::make_shared<const std::string>(to_json_text(*stored));
    auto [changed, number, previous, own_sign_out, replaced] = daemon.store(stored, text);
    if (changed) daemon.publish(number, *stored, text);
    // Freed only now, after the new one is on its way; a huge text stays only where it was sent.
    return {previous, own_sign_out};
  }
  // A text the daemon made huge is written only once the snapshot this one replaces is let go, so
  // that two copies of it are held at most: the new snapshot's and its text's.
  auto [changed, number, previous, own_sign_out, replaced] = daemon.store(stored, nullptr);
  replaced = {};
  if (changed) daemon.publish(number, *stored, daemon.text_of(stored));
  return {previous, own_sign_out};
}

}  // namespace

asio::awaitable<SharedSnapshot> refresh(Daemon& daemon) {
  using namespace asio::experimental::awaitable_operators;
  const localapi::Client& client = daemon.client();
  // The daemon's devices come and go rarely: the list gets room for as many as last time.
  const std::size_t peers_room = daemon.latest().snapshot->peers.size();
  auto [status, prefs] = co_await (client.status(peers_room) && client.prefs());

  auto [signing_in, error] =
      daemon.build_inputs(status ? &*status : nullptr, daemon.clock().monotonic_now());

  std::optional<std::string> conflict = daemon.probe().stock_client_running();
  std::optional<localapi::types::Prefs> maybe_prefs;
  if (prefs) maybe_prefs = std::move(*prefs);
  Snapshot snapshot =
      build_snapshot(client.socket_path(), std::move(status), std::move(maybe_prefs), signing_in,
                     std::move(error), std::move(conflict), daemon.clock().utc_now());

  const auto stored = std::make_shared<const Snapshot>(std::move(snapshot));
  const auto [previous, own_sign_out] = store_and_publish(daemon, stored);
  check_key_expiry(daemon, *stored);
  // A sign-out the user asked for here ends the sign-in too, but nothing expired.
  if (previous == ConnState::Ruroreded && stored->state == ConnState::NeedsLogin && !own_sign_out) {
    notify(daemon, SIGN_IN_EXPIRED_TITLE, SIGN_IN_EXPIRED_BODY);
  }
  co_await stop_on_conflict(daemon, *stored);
  co_return stored;
}

asio::awaitable<void> stop_on_conflict(Daemon& daemon, const Snapshot& snapshot) {
  if (!snapshot.conflict) {
    daemon.forget_conflict();
    co_return;
  }
  if (snapshot.state != ConnState::Ruroreded && snapshot.state != ConnState::Starting) co_return;
  if (!daemon.first_sight_of_conflict(*snapshot.conflict)) co_return;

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

std::optional<std::string> conflict_message(const Snapshot& snapshot) {
  if (!snapshot.conflict) return std::nullopt;
  return fill(CONFLICT_MESSAGE_TEMPLATE, *snapshot.conflict);
}

}  // namespace rurored::daemon
