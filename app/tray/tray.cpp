#include "app/tray/tray.hpp"

#include "app/tray/tray_core.hpp"
#include "shell/tray/indicator.hpp"

namespace rurored::tray {

std::expected<void, std::string> init(shell::Desktop& desktop) {
  return init_with(desktop, shell::tray::create_indicator);
}

}  // namespace rurored::tray
