/*
 * Makes the tray's icon with the system indicator as its factory.
 */
#include "app/tray/tray.hpp"

#include "shell/tray/indicator.hpp"

namespace rurored::tray {

std::expected<void, std::string> init(Tray& tray) {
  return tray.init_with(shell::tray::create_indicator);
}

}  // namespace rurored::tray
