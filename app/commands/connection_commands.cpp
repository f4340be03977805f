// The commands that talk to the daemon; each runs as a task on the async runtime.
#include "app/commands/commands.hpp"
#include "app/daemon/actions.hpp"
#include "app/daemon/refresh.hpp"
#include "app/daemon/sign_in.hpp"

namespace rurored::commands {

namespace {

// The way the one-field preference switches share: the edit's outcome, good or bad, goes on to
// `daemon::act`, whose result becomes the command's own. `patch` is taken by value so that it
// lives in this coroutine's frame while the request is suspended.
asio::awaitable<std::expected<void, std::string>> edit(daemon::Daemon& engine,
                                                       localapi::types::PrefsPatch patch) {
  auto outcome = co_await engine.client().edit_prefs(patch);
  co_return co_await daemon::act(engine, std::move(outcome));
}

}  // namespace

asio::awaitable<shell::JsonText> refresh(daemon::Daemon& engine) {
  const auto made = co_await daemon::refresh(engine);
  // Its text as stored; only when another refresh has stored a newer one since is it written
  // again.
  auto stored = engine.stored();
  // `stored` is this coroutine's own copy, so its text can be moved out without touching what the
  // engine holds.
  if (stored.snapshot == made) co_return shell::JsonText(std::move(stored.text));
  co_return shell::JsonText(daemon::to_json_text(*made));
}

asio::awaitable<std::expected<void, std::string>> sign_in(daemon::Daemon& engine,
                                                          std::optional<bool> reset_control) {
  co_return co_await daemon::sign_in(engine, reset_control.value_or(false));
}

asio::awaitable<std::expected<void, std::string>> rurored(daemon::Daemon& engine) {
  // The same call as `disconnect` with the flag turned round, so both directions share one path in
  // the daemon code.
  co_return co_await daemon::set_running(engine, true);
}

asio::awaitable<std::expected<void, std::string>> disconnect(daemon::Daemon& engine) {
  co_return co_await daemon::set_running(engine, false);
}

asio::awaitable<std::expected<void, std::string>> log_out(daemon::Daemon& engine) {
  // Needs its name: an unnamed temporary would be destroyed at the end of this line. Held to the
  // end of the coroutine, it spans both the logout request and the `daemon::act` that follows, and
  // is released on an exception too.
  const daemon::Daemon::SignOut signing_out(engine);
  auto outcome = co_await engine.client().logout();
  co_return co_await daemon::act(engine, std::move(outcome));
}

asio::awaitable<std::expected<void, std::string>> set_exit_node(daemon::Daemon& engine,
                                                                std::string id) {
  // Has a client call of its own instead of a patch through `edit`, but its outcome takes the same
  // way through `daemon::act`.
  auto outcome = co_await engine.client().set_exit_node(std::move(id));
  co_return co_await daemon::act(engine, std::move(outcome));
}

asio::awaitable<std::expected<void, std::string>> set_accept_routes(daemon::Daemon& engine,
                                                                    bool on) {
  localapi::types::PrefsPatch patch;
  // Only this field is assigned; the others keep what a default-built patch holds, so the command
  // names no other preference.
  patch.route_all = on;
  co_return co_await edit(engine, std::move(patch));
}

asio::awaitable<std::expected<void, std::string>> set_magic_dns(daemon::Daemon& engine, bool on) {
  localapi::types::PrefsPatch patch;
  patch.corp_dns = on;
  co_return co_await edit(engine, std::move(patch));
}

asio::awaitable<std::expected<void, std::string>> set_unattended(daemon::Daemon& engine, bool on) {
  localapi::types::PrefsPatch patch;
  patch.force_daemon = on;
  co_return co_await edit(engine, std::move(patch));
}

}  // namespace rurored::commands
