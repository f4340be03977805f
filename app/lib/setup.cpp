#include "app/lib/setup.hpp"

#include "app/daemon/daemon.hpp"
#include "app/daemon/tasks.hpp"
#include "app/lib/hidden_start.hpp"
#include "app/lib/show_main.hpp"
#include "app/tray/tray.hpp"
#include "app/update/updates.hpp"

namespace rurored::app {

std::expected<void, std::string> setup(shell::Desktop& desktop) {
  if (auto tray = tray::init(desktop); !tray) return std::unexpected(tray.error());
  const bool hidden = is_hidden_start(desktop.args());
  // Before the window is shown, so that it has its task-bar entry from the start.
  if (!tray::status_notifier_host()) {
    desktop.log_line(NO_TRAY_HOST_LINE);
    if (desktop.has_window(MAIN_WINDOW)) (void)desktop.set_skip_taskbar(MAIN_WINDOW, false);
  }
  if (!hidden) show_main(desktop);
  daemon::start(desktop.state().get<daemon::Daemon>(), desktop.runtime());
  update::start(desktop);
  return {};
}

}  // namespace rurored::app
