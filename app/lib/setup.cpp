#include "app/lib/setup.hpp"

#include "app/daemon/tasks.hpp"
#include "app/lib/hidden_start.hpp"
#include "app/tray/tray.hpp"
#include "app/window/show_main.hpp"

namespace rurored::app {

std::expected<void, std::string> setup(shell::Desktop& desktop, tray::Tray& tray,
                                       daemon::Daemon& engine, update::Updates& updates) {
  if (auto made = tray::init(tray); !made) return std::unexpected(made.error());
  const bool hidden = is_hidden_start(desktop.args());
  // Before the window is shown, so that it has its task-bar entry from the start.
  if (!tray::status_notifier_host()) {
    desktop.log_line(NO_TRAY_HOST_LINE);
    if (desktop.has_window(MAIN_WINDOW)) (void)desktop.set_skip_taskbar(MAIN_WINDOW, false);
  }
  if (!hidden) show_main(desktop);
  daemon::start(engine, desktop.runtime());
  update::start(updates);
  return {};
}

}  // namespace rurored::app
