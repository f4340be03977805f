/*
 * Holds the state that checks and installs share, with a separate mutex for each value.
 */
#include "app/update/updates.hpp"

namespace rurored::update {

Updates::Updates(shell::Desktop& desktop, daemon::Daemon& engine,
                 std::shared_ptr<Facility> facility, OfferChanged offer_changed)
    : desktop_(desktop),
      engine_(engine),
      facility_(std::move(facility)),
      offer_changed_(std::move(offer_changed)) {}

void Updates::announce_offer() const {
  if (offer_changed_) offer_changed_();
}

std::optional<std::string> Updates::available() const {
  std::lock_guard lock(available_mutex_);
  return available_;
}

void Updates::set_available(std::optional<std::string> version) {
  std::lock_guard lock(available_mutex_);
  available_ = std::move(version);
}

// Reads and replaces under one lock: when two checks find the same new version together, the
// second gets it back as already announced.
std::optional<std::string> Updates::replace_announced(std::string version) {
  std::lock_guard lock(announced_mutex_);
  return std::exchange(announced_, std::move(version));
}

// Only a caller that got true may call `end_install`; after false, the mark belongs to another
// install.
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
