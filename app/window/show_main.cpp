/*
 * Hands the desktop one task that raises the main window, or does nothing if there is none then.
 */
#include "app/window/show_main.hpp"

namespace rurored::app {

void show_main(shell::Desktop& desktop) {
  desktop.post([&desktop] {
    if (!desktop.has_window(MAIN_WINDOW)) return;
    (void)desktop.show_window(MAIN_WINDOW);
    (void)desktop.unminimize_window(MAIN_WINDOW);
    (void)desktop.focus_window(MAIN_WINDOW);
  });
}

}  // namespace rurored::app
