/*
 * Turns the id of a selected menu item into its action. Copying, opening the window, the admin
 * page and quitting are done directly. Exit node, sign-in, connection and update items each become
 * a coroutine that `spawn` starts on the desktop's runtime, so the menu handler returns without
 * waiting. A failed daemon action is told to the user in a notification, while a failed copy or
 * page opening is only logged.
 */
#include "app/tray/on_menu.hpp"

#include <exception>

#include <asio/co_spawn.hpp>

#include "app/daemon/actions.hpp"
#include "app/daemon/notify.hpp"
#include "app/daemon/sign_in.hpp"
#include "app/daemon/texts.hpp"
#include "app/tray/menu_ids.hpp"
#include "app/window/show_main.hpp"
#include "base/exception_text.hpp"

namespace rurored::tray {
namespace {

using menu_id::COPY_PREFIX;
using menu_id::EXIT_PREFIX;

// Takes `peer` by value so that the coroutine's frame owns the text across its suspensions.
asio::awaitable<void> change_exit_node(daemon::Daemon& engine, std::string peer) {
  auto edited = co_await engine.client().set_exit_node(peer);
  auto outcome = co_await daemon::act(engine, std::move(edited));
  if (!outcome) daemon::notify(engine, "Could not change exit node", outcome.error());
}

asio::awaitable<void> switch_running(daemon::Daemon& engine, bool on) {
  auto outcome = co_await daemon::set_running(engine, on);
  if (!outcome) daemon::notify(engine, "Vevodivo Networking", outcome.error());
}

asio::awaitable<void> start_sign_in(shell::Desktop& desktop, daemon::Daemon& engine) {
  auto outcome = co_await daemon::sign_in(engine, false);
  if (outcome) co_return;
  // A device on another coordination server: the window explains it and offers the switch.
  if (foreign_control_refusal(outcome.error())) {
    // The notification is skipped here, as the window gives the explanation.
    app::show_main(desktop);
    co_return;
  }
  daemon::notify(engine, "Could not start sign-in", outcome.error());
}

asio::awaitable<void> check_updates(UpdateCalls updates) {
  (void)co_await updates.check(true);  // it tells the user itself
}

asio::awaitable<void> install_update(UpdateCalls updates) {
  co_await updates.install();
}

// An exception that escapes a task ends in the completion handler as a log line. The handler keeps
// a reference to `desktop`, which must therefore outlive the task.
void spawn(shell::Desktop& desktop, asio::awaitable<void> task) {
  asio::co_spawn(desktop.runtime(), std::move(task), [&desktop](std::exception_ptr failure) {
    if (failure) desktop.log_line("tray action: " + exception_text(failure));
  });
}

}  // namespace

// Only the start of the text counts: the code further inside a message does not match.
bool foreign_control_refusal(std::string_view error) {
  return error.starts_with(daemon::FOREIGN_CONTROL_URL_CODE);
}

// Prefixed ids are tried first, as they carry their argument after the prefix; the rest must match
// whole. An id that matches nothing is ignored.
void on_menu(const Links& links, std::string_view id) {
  shell::Desktop& desktop = links.desktop;
  if (id.starts_with(COPY_PREFIX)) {
    if (auto copied = desktop.copy_text(id.substr(COPY_PREFIX.size())); !copied) {
      desktop.log_line("copy: " + copied.error());
    }
  } else if (id.starts_with(EXIT_PREFIX)) {
    // Copied because `id` is only a view, which may be gone before the task has finished.
    spawn(desktop, change_exit_node(links.engine, std::string(id.substr(EXIT_PREFIX.size()))));
  } else if (id == menu_id::OPEN) {
    app::show_main(desktop);
  } else if (id == menu_id::QUIT) {
    desktop.exit(0);  // the connection stays as the daemon has it
  } else if (id == menu_id::ABOUT) {
    app::show_main(desktop);
    // Emitted after the show, which asks for the page when it was never shown: the event then
    // waits for that page instead of being dropped.
    desktop.post(
        [&desktop] { desktop.emit("navigate", shell::JsonText(std::string("\"about\""))); });
  } else if (id == menu_id::ADMIN) {
    if (auto opened = desktop.open_url(daemon::ADMIN_CONSOLE_URL); !opened) {
      desktop.log_line("open admin: " + opened.error());
    }
  } else if (id == menu_id::SIGN_IN || id == menu_id::REAUTH) {
    spawn(desktop, start_sign_in(desktop, links.engine));
  } else if (id == menu_id::CONNECT || id == menu_id::DISCONNECT) {
    // The comparison is the wanted state: true for CONNECT, false for DISCONNECT.
    spawn(desktop, switch_running(links.engine, id == menu_id::CONNECT));
  } else if (id == menu_id::UPDATE_CHECK) {
    spawn(desktop, check_updates(links.updates));
  } else if (id == menu_id::UPDATE_INSTALL) {
    spawn(desktop, install_update(links.updates));
  }
}

}  // namespace rurored::tray
