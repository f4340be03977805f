#include "app/update/updates.hpp"

#include "app/tray/tray.hpp"

namespace rurored::update {

Updates::Updates() : Updates(system_facility(), tray::rebuild) {}

Updates::Updates(std::shared_ptr<Facility> facility, TrayRebuild rebuild)
    : facility_(std::move(facility)), rebuild_(std::move(rebuild)) {}

std::optional<std::string> Updates::available() const {
  std::lock_guard lock(available_mutex_);
  return available_;
}

void Updates::set_available(std::optional<std::string> version) {
  std::lock_guard lock(available_mutex_);
  available_ = std::move(version);
}

std::optional<std::string> Updates::replace_announced(std::string version) {
  std::lock_guard lock(announced_mutex_);
  return std::exchange(announced_, std::move(version));
}

bool Updates::begin_install() {
  std::lock_guard lock(installing_mutex_);
  if (installing_) return false;
  installing_ = true;
  return true;
}

void Updates::end_install() {
  std::lock_guard lock(installing_mutex_);
  installing_ = false;
}

}  // namespace rurored::update
