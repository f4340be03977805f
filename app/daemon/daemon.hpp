#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>

#include "app/conflict/stock_client.hpp"
#include "app/daemon/clock.hpp"
#include "app/daemon/shell.hpp"
#include "app/daemon/snapshot.hpp"
#include "app/daemon/wake_signal.hpp"
#include "localapi/client.hpp"
#include "localapi/types/instant.hpp"
#include "localapi/types/status.hpp"

namespace rurored::daemon {

// A stored snapshot: shared, never changed, so storing and reading it copies no peers.
using SharedSnapshot = std::shared_ptr<const Snapshot>;
// A stored snapshot's JSON text (`to_json_text`), written once and passed on as it is.
using SharedText = std::shared_ptr<const std::string>;

// The largest snapshot text the engine keeps beside its snapshot, far above what a network of
// 10,000 devices writes (under 3 MB). A larger one, which only a daemon sending huge texts makes,
// is kept only while someone it was handed to holds it, so that the huge text is not held twice.
inline constexpr std::size_t KEPT_TEXT_LIMIT = std::size_t{16} << 20;

// The engine's one shared state object: the client, the guarded state, the wake signal of the
// refresh loop, and the shell, clock and probe it works with. Lives as long as the process. The
// guarded state changes only through the named operations below, each one short critical
// section that never waits for anything.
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

  // The stored snapshot with its number (0 for the initial one, newest highest) and its text; a
  // text above KEPT_TEXT_LIMIT that nobody holds any more is written again from the snapshot.
  struct Stored {
    std::uint64_t number;
    SharedSnapshot snapshot;
    SharedText text;  // the snapshot's JSON text
  };
  [[nodiscard]] Stored stored() const;
  // The JSON text of `snapshot`: the one kept or still held beside it while it is the stored
  // snapshot, else written now, outside the lock, and kept for whoever asks while it is held.
  [[nodiscard]] SharedText text_of(const SharedSnapshot& snapshot) const;
  // The stored snapshot with its number, without its text: reading only the snapshot never writes
  // a huge text again.
  struct Latest {
    std::uint64_t number;
    SharedSnapshot snapshot;
  };
  [[nodiscard]] Latest latest() const;
  // A copy of the stored snapshot.
  [[nodiscard]] Snapshot snapshot() const;

  // Replaces the stored action error; the next snapshot carries it. Does not wake the loop.
  void set_error(std::optional<std::string> error);
  // The stored action error.
  [[nodiscard]] std::optional<std::string> error() const;

  // What the next snapshot is built from. `status` (none when the call failed) first ends a
  // sign-in attempt that it shows is over.
  struct BuildInputs {
    bool signing_in;
    std::optional<std::string> error;
  };
  [[nodiscard]] BuildInputs build_inputs(const localapi::types::Status* status,
                                         Clock::Monotonic now);

  // Stores `snapshot`, with its JSON text, as the newest and numbers it. Above KEPT_TEXT_LIMIT
  // the text is not kept: the caller holds it while it hands it on. Without a text (one the
  // caller writes only after the replaced snapshot is let go), the snapshots are compared and
  // text_of writes it.
  struct Replaced {
    // Its text differs from the replaced one's; where that text is no longer held, the snapshots
    // differ.
    bool changed;
    std::uint64_t number;                     // its number
    std::optional<ConnState> previous_state;  // the state stored by the previous refresh
    bool own_sign_out;  // the sign-out of this application stored, or under way
    // The replaced snapshot and its text, for the caller to let go of once the new one is sent
    // on: freeing thousands of peers need not delay it.
    Stored replaced;
  };
  [[nodiscard]] Replaced store(SharedSnapshot snapshot, SharedText text);

  // Starts a sign-in attempt (replacing any earlier one) and clears the stored error. A
  // connected device's attempt is a re-authentication, which only a finished login ends.
  void begin_sign_in(Clock::Monotonic now);
  // Held while a sign-out this application asked for is under way, from before its request until
  // what follows it has been stored: the signed-out state it leads to is no expired sign-in. One
  // that ends with the connected state still stored (a switch that failed after it, with no
  // refresh in between) covers the next store as well.
  class SignOut {
   public:
    explicit SignOut(Daemon& daemon);
    ~SignOut();
    SignOut(const SignOut&) = delete;
    SignOut& operator=(const SignOut&) = delete;

   private:
    Daemon& daemon_;
  };
  // Ends the sign-in attempt; false when none was running.
  bool end_sign_in();
  // Whether a sign-in attempt of this application is running.
  [[nodiscard]] bool signing_in() const;
  // Whether a sign-in attempt is running that has not opened its login URL yet.
  [[nodiscard]] bool awaiting_login_url() const;
  // Records `url` as opened for the running attempt; false when there is none or it already
  // opened this URL, so each attempt opens a URL once.
  [[nodiscard]] bool claim_login_url(std::string_view url);

  // True the first time conflicting client `name` is seen since the last time none was.
  [[nodiscard]] bool first_sight_of_conflict(const std::string& name);
  // No conflicting client is running.
  void forget_conflict();

  // True when key-expiry stage `stage` of `expiry` (or a later one) has not been announced in
  // this run, and records it as announced.
  [[nodiscard]] bool announce_expiry(localapi::types::Instant expiry, std::int64_t stage);

  // Sends snapshot number `number` to the page and the tray unless a newer one already went
  // out. No lock is held across the shell's calls: the shell drops a number older than the
  // last it applied.
  void publish(std::uint64_t number, const Snapshot& snapshot, const SharedText& text);

 private:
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
  // The state the operations share, guarded by mutex_.
  struct Inner {
    SharedSnapshot snapshot = std::make_shared<const Snapshot>(initial_snapshot());
    SharedText text = std::make_shared<const std::string>(to_json_text(*snapshot));
    // The snapshot's text wherever it is still held, in place of `text` (then null) when that is
    // above KEPT_TEXT_LIMIT.
    mutable std::weak_ptr<const std::string> loose_text;
    std::optional<std::string> error;
    std::optional<std::string> conflict_seen;
    std::optional<LoginAttempt> login;
    std::optional<ConnState> last_state;
    int sign_outs = 0;               // sign-outs of this application under way
    bool sign_out_unstored = false;  // one ended before a state after it was stored
    std::uint64_t snapshot_number = 0;
    std::optional<AnnouncedExpiry> announced_expiry;
  };

  localapi::Client client_;
  Shell& shell_;
  Clock& clock_;
  conflict::Probe& probe_;
  mutable std::mutex mutex_;
  Inner inner_;
  WakeSignal wake_;
  std::atomic<std::uint64_t> published_number_ = 0;
};

}  // namespace rurored::daemon
