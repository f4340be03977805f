/*
 * Answers and switches start at login through the XDG autostart entries. Each call builds the
 * entry locations and Exec value afresh from the process's environment, and a failure there is
 * returned as its text before any entry is read or changed.
 */
#include "app/autostart/autostart.hpp"

#include "app/autostart/xdg.hpp"

namespace rurored::autostart {

namespace {

std::expected<void, std::string> set(bool on) {
  auto entries = xdg::Autostart::from_env();
  if (!entries) return std::unexpected(std::move(entries.error()));
  return entries->set(on);
}

}  // namespace

std::expected<bool, std::string> is_enabled() {
  auto entries = xdg::Autostart::from_env();
  if (!entries) return std::unexpected(std::move(entries.error()));
  return entries->is_enabled();
}

std::expected<void, std::string> enable() {
  return set(true);
}

std::expected<void, std::string> disable() {
  return set(false);
}

}  // namespace rurored::autostart
