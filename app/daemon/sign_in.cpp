/*
 * Runs a browser sign-in in two stages. The first checks for a conflict, settles the control
 * server, records the attempt and asks the daemon to log in, returning a failure as text. The
 * second opens the login URL, which may arrive through the poller started here or through a
 * notification. Both routes end in open_login_url, where a claim on the shared daemon object
 * decides which one opens the browser, and a failure there is stored as the daemon's error since
 * no caller is waiting.
 */
#include "app/daemon/sign_in.hpp"

#include <exception>

#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>

#include "app/daemon/build_snapshot.hpp"
#include "app/daemon/notify.hpp"
#include "app/daemon/refresh.hpp"
#include "app/daemon/texts.hpp"
#include "base/web_url.hpp"

namespace rurored::daemon {
namespace {

using Result = std::expected<void, std::string>;

// Points a device on a default control server at ours and wants it running, when it is not.
asio::awaitable<Result> prepare_default_server(Daemon& daemon,
                                               const localapi::types::Prefs& prefs) {
  // The patch carries only what differs: a running device with a stored default URL yields an
  // empty patch and no request. A default URL that is already stored is left as it is.
  localapi::types::PrefsPatch patch;
  if (!prefs.want_running) patch.want_running = true;
  if (prefs.control_url.empty()) patch.control_url = std::string(DEFAULT_CONTROL_URL);
  if (patch.is_empty()) co_return Result{};
  auto edited = co_await daemon.client().edit_prefs(patch);
  if (!edited) co_return std::unexpected(err_text(edited.error()));
  co_return Result{};
}

// Signs out and restarts the daemon with our control server, keeping every other preference.
asio::awaitable<Result> switch_to_default_server(Daemon& daemon) {
  (void)co_await daemon.client().logout();  // its outcome does not matter: start resets the login
  auto prefs = co_await daemon.client().prefs_json();
  if (!prefs) co_return std::unexpected(err_text(prefs.error()));
  nlohmann::json edited = std::move(*prefs);
  // Null preferences count as an empty object, so the daemon then gets just the two keys set
  // below; an array or a number is refused.
  if (edited.is_null()) edited = nlohmann::json::object();
  if (!edited.is_object()) co_return std::unexpected(std::string(PREFS_NOT_AN_OBJECT_TEXT));
  edited["ControlURL"] = std::string(DEFAULT_CONTROL_URL);
  edited["WantRunning"] = true;
  localapi::types::StartOptions options;
  options.update_prefs = std::move(edited);
  auto started = co_await daemon.client().start(options);
  if (!started) co_return std::unexpected(err_text(started.error()));
  co_return Result{};
}

}  // namespace

asio::awaitable<Result> sign_in(Daemon& daemon, bool reset_control) {
  if (auto conflict = conflict_message(*daemon.latest().snapshot))
    co_return std::unexpected(*conflict);

  auto prefs = co_await daemon.client().prefs();
  if (!prefs) co_return std::unexpected(err_text(prefs.error()));
  std::optional<Daemon::SignOut> signing_out;
  if (is_default_control_url(prefs->control_url)) {
    auto prepared = co_await prepare_default_server(daemon, *prefs);
    if (!prepared) co_return prepared;
  } else if (!reset_control) {
    co_return std::unexpected(fill(FOREIGN_CONTROL_URL_TEMPLATE, FOREIGN_CONTROL_URL_CODE,
                                   prefs->control_url, DEFAULT_CONTROL_URL));
  } else {
    // The switch signs the device out: until the attempt is recorded, that is no expired sign-in.
    signing_out.emplace(daemon);
    auto switched = co_await switch_to_default_server(daemon);
    if (!switched) co_return switched;
  }

  // The attempt is recorded before the sign-out marker is dropped, so a concurrent refresh finds
  // one or the other in place. It also precedes the login call, because on_notify ignores a URL
  // that arrives while no sign-in is recorded.
  daemon.begin_sign_in(daemon.clock().monotonic_now());
  signing_out.reset();
  daemon.wake().notify_one();

  auto login = co_await daemon.client().login_interactive();
  if (!login) {
    (void)daemon.end_sign_in();
    daemon.wake().notify_one();
    co_return std::unexpected(err_text(login.error()));
  }
  // The poller runs detached and holds the daemon by reference, so the daemon must outlive it.
  asio::co_spawn(co_await asio::this_coro::executor, poll_login_url(daemon),
                 [&daemon](std::exception_ptr failure) {
                   if (failure) daemon.shell().log_line("login poller: unexpected failure");
                 });
  co_return Result{};
}

asio::awaitable<void> poll_login_url(Daemon& daemon) {
  // Each round sleeps first, so with 20 rounds of one second the last look comes about 20 seconds
  // after the start. A failed status call or an empty URL just uses up a round.
  for (int attempt = 0; attempt < LOGIN_POLL_ITERATIONS; ++attempt) {
    co_await daemon.clock().sleep_for(LOGIN_POLL_INTERVAL);
    if (!daemon.awaiting_login_url()) co_return;
    auto status = co_await daemon.client().status_without_peers();
    if (!status || status->auth_url.empty()) continue;
    open_login_url(daemon, status->auth_url);
    co_return;
  }
}

void open_login_url(Daemon& daemon, std::string_view url) {
  if (!is_web_url(url)) {
    daemon.shell().log_line(IGNORING_NON_WEB_LOGIN_URL_LINE);
    return;
  }
  // Claiming comes before opening, so the poller and a notification can't both open the page. A
  // failed opening does not give the claim back here.
  if (!daemon.claim_login_url(url)) return;
  auto opened = daemon.shell().open_url(url);
  if (!opened) {
    // The opener's message may quote the URL, a one-time secret: keep it out of stored text.
    std::string reason = opened.error();
    // The search restarts from the beginning after each replacement and ends because the inserted
    // words contain no web URL.
    for (auto at = reason.find(url); at != std::string::npos; at = reason.find(url)) {
      reason.replace(at, url.size(), "the sign-in address");
    }
    daemon.set_error(fill(OPEN_SIGN_IN_PAGE_FAILED_TEMPLATE, reason));
    daemon.wake().notify_one();
  }
}

}  // namespace rurored::daemon
