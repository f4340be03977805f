// Stands in for the tray until it is built: no icon, no host.
#include "app/tray/tray.hpp"

namespace rurored::tray {

std::expected<void, std::string> init(shell::Desktop&) { return {}; }
void rebuild(shell::Desktop&, std::uint64_t, const daemon::Snapshot&) {}
bool status_notifier_host() { return false; }
void toggle_main(shell::Desktop&) {}

}  // namespace rurored::tray
