/*
 * Keeps the engine's shared state behind one mutex and changes it in short steps. For a refresh,
 * build_inputs gives the sign-in and error state, store swaps in the finished snapshot and numbers
 * it, and publish sends it on under that number. Snapshots and texts are shared and constant, so a
 * reader takes pointers under the lock and does the slow work, such as copying or writing JSON,
 * after releasing it.
 */
#include "app/daemon/daemon.hpp"

#include <cstdlib>

#include "app/daemon/texts.hpp"
#include "base/utf8.hpp"

namespace rurored::daemon {

Daemon::Daemon(localapi::Client client, Shell& shell, Clock& clock, conflict::Probe& probe,
               asio::any_io_executor executor)
    : client_(std::move(client)),
      shell_(shell),
      clock_(clock),
      probe_(probe),
      wake_(std::move(executor)) {}

localapi::Client Daemon::client_from_environment() {
  const char* value = std::getenv(std::string(SOCKET_ENV_VAR).c_str());
  if (value != nullptr && *value != '\0' && utf8::is_valid(value)) {
    return localapi::Client(value);
  }
  return localapi::Client();
}

Daemon::Stored Daemon::stored() const {
  auto [number, snapshot] = latest();
  auto text = text_of(snapshot);
  return {number, std::move(snapshot), std::move(text)};
}

SharedText Daemon::text_of(const SharedSnapshot& snapshot) const {
  {
    std::lock_guard lock(mutex_);
    // Shared pointers compare by address: this asks whether it is the very object stored, not an
    // equal one.
    if (inner_.snapshot == snapshot) {
      if (auto text = inner_.text ? inner_.text : inner_.loose_text.lock()) return text;
    }
  }
  // The same bytes as any text it was stored with, written outside the lock.
  auto text = std::make_shared<const std::string>(to_json_text(*snapshot));
  std::lock_guard lock(mutex_);
  // The stored snapshot may have changed while the text was being written, so it is checked again.
  // A text another thread put here meanwhile stays, and this caller returns its own.
  if (inner_.snapshot == snapshot && inner_.loose_text.expired()) inner_.loose_text = text;
  return text;
}

Daemon::Latest Daemon::latest() const {
  std::lock_guard lock(mutex_);
  return {inner_.snapshot_number, inner_.snapshot};
}

Snapshot Daemon::snapshot() const {
  return *latest().snapshot;  // copied outside the lock
}

void Daemon::set_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  inner_.error = std::move(error);
}

std::optional<std::string> Daemon::error() const {
  std::lock_guard lock(mutex_);
  return inner_.error;
}

Daemon::BuildInputs Daemon::build_inputs(const localapi::types::Status* status,
                                         Clock::Monotonic now) {
  std::lock_guard lock(mutex_);
  // Without a status the attempt stays, whatever its age. With one, Running ends an attempt begun
  // while disconnected; one begun while connected would see Running at once, so here only its age
  // ends it.
  if (inner_.login && status != nullptr) {
    const bool running = status->backend_state == localapi::types::BackendState::Running;
    if ((running && !inner_.login->was_connected) ||
        now - inner_.login->started > LOGIN_ATTEMPT_MAX_AGE) {
      inner_.login.reset();
    }
  }
  return {inner_.login.has_value(), inner_.error};
}

Daemon::Replaced Daemon::store(SharedSnapshot snapshot, SharedText text) {
  std::lock_guard lock(mutex_);
  SharedText earlier = inner_.text ? inner_.text : inner_.loose_text.lock();
  // The text holds every member as each view shows it, and comparing it is one memcmp rather
  // than a walk over thousands of peers' strings. A huge text nobody holds any more is not
  // written again to be compared: the snapshots are.
  const bool changed = text && earlier ? *text != *earlier : *snapshot != *inner_.snapshot;
  const auto state = snapshot->state;
  // Set before the limit check, so an oversized text can still be found while somebody holds it:
  // one of 20,000,000 bytes exceeds the limit of 16,777,216 and is then kept by this weak pointer
  // alone.
  inner_.loose_text = text;
  if (text && text->size() > KEPT_TEXT_LIMIT) text = nullptr;
  Stored replaced{inner_.snapshot_number, std::exchange(inner_.snapshot, std::move(snapshot)),
                  std::move(earlier)};
  inner_.text = std::move(text);
  // The exchange stands first so that it always runs: the flag covers one store and is cleared
  // even when another sign-out is under way.
  const bool own_sign_out = std::exchange(inner_.sign_out_unstored, false) || inner_.sign_outs > 0;
  // Braced values are evaluated left to right. The first store returns number 1 and no previous
  // state, since the initial snapshot never set last_state.
  return {changed, ++inner_.snapshot_number, std::exchange(inner_.last_state, state), own_sign_out,
          std::move(replaced)};
}

Daemon::SignOut::SignOut(Daemon& daemon) : daemon_(daemon) {
  std::lock_guard lock(daemon_.mutex_);
  ++daemon_.inner_.sign_outs;
}

Daemon::SignOut::~SignOut() {
  std::lock_guard lock(daemon_.mutex_);
  auto& inner = daemon_.inner_;
  // Only the last of overlapping sign-outs decides. Any other last state means there is nothing
  // left for the next store to cover.
  if (--inner.sign_outs == 0 && inner.last_state == ConnState::Ruroreded) {
    inner.sign_out_unstored = true;
  }
}

void Daemon::begin_sign_in(Clock::Monotonic now) {
  std::lock_guard lock(mutex_);
  const bool connected = inner_.snapshot->state == ConnState::Ruroreded;
  inner_.login = LoginAttempt{std::nullopt, now, connected};
  inner_.error.reset();
}

bool Daemon::end_sign_in() {
  std::lock_guard lock(mutex_);
  return std::exchange(inner_.login, std::nullopt).has_value();
}

bool Daemon::signing_in() const {
  std::lock_guard lock(mutex_);
  return inner_.login.has_value();
}

bool Daemon::awaiting_login_url() const {
  std::lock_guard lock(mutex_);
  return inner_.login && !inner_.login->opened_url;
}

bool Daemon::claim_login_url(std::string_view url) {
  std::lock_guard lock(mutex_);
  // An attempt without a URL compares unequal, so its first URL is claimed; a different one later
  // replaces it.
  if (!inner_.login || inner_.login->opened_url == url) return false;
  inner_.login->opened_url = std::string(url);
  return true;
}

bool Daemon::first_sight_of_conflict(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (inner_.conflict_seen == name) return false;
  inner_.conflict_seen = name;
  return true;
}

void Daemon::forget_conflict() {
  std::lock_guard lock(mutex_);
  inner_.conflict_seen.reset();
}

bool Daemon::announce_expiry(localapi::types::Instant expiry, std::int64_t stage) {
  std::lock_guard lock(mutex_);
  const auto& announced = inner_.announced_expiry;
  // Stages count down as the expiry nears: after 3 was announced, 14 and 3 are refused and 1
  // passes. Another expiry starts afresh.
  if (announced && announced->expiry == expiry && announced->stage <= stage) return false;
  inner_.announced_expiry = AnnouncedExpiry{expiry, stage};
  return true;
}

void Daemon::publish(std::uint64_t number, const Snapshot& snapshot, const SharedText& text) {
  // Skips the work for a snapshot already overtaken; one that still arrives late is dropped by
  // the shell, which applies numbers in order on its own thread.
  std::uint64_t sent = published_number_.load();
  do {
    // A failed exchange reloads `sent`, so the number is compared again each round. With 5 sent, 4
    // and 5 return here and 7 goes out.
    if (number <= sent) return;
  } while (!published_number_.compare_exchange_weak(sent, number));
  shell_.emit_status(number, text);
  shell_.rebuild_tray(number, snapshot);
}

}  // namespace rurored::daemon
