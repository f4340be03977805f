// The commands answered on the main thread: none of them waits for the daemon.
#include "app/autostart/autostart.hpp"
#include "app/commands/commands.hpp"
#include "app/commands/notice.hpp"
#include "app/daemon/texts.hpp"

namespace rurored::commands {

shell::JsonText get_snapshot(const daemon::Daemon& engine) {
  return shell::JsonText(engine.stored().text);
}

std::expected<void, std::string> open_admin(shell::Desktop& desktop) {
  return desktop.open_url(daemon::ADMIN_CONSOLE_URL);
}

std::expected<void, std::string> copy_text(shell::Desktop& desktop, std::string_view text) {
  return desktop.copy_text(text);
}

std::string_view notice() {
  return NOTICE_TEXT;
}

std::expected<bool, std::string> autostart_enabled() {
  return autostart::is_enabled();
}

std::expected<bool, std::string> set_autostart(bool on) {
  // A failed switch answers its own error and nothing is read back.
  auto changed = on ? autostart::enable() : autostart::disable();
  if (!changed) return std::unexpected(std::move(changed.error()));
  // Read from the entries again rather than echoing `on`. With an enabled system entry, switching
  // off writes a disabled user entry, which is read first and gives false. This read can itself
  // fail after the switch was made.
  return autostart::is_enabled();
}

}  // namespace rurored::commands
