#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "app/daemon/daemon.hpp"
#include "app/update/facility.hpp"
#include "shell/desktop.hpp"

namespace rurored::update {

// The updates' part of the program: the state shared by the schedule, the tray and the install,
// each field under a mutex of its own held only while that field is read or replaced, and what
// they work with: the desktop, the engine (its notices and clock), the facility, and the hook
// that announces a changed offer. Lives as long as the process.
class Updates {
 public:
  // Called once a check or an install has settled the offer; start-up makes the tray follow it.
  using OfferChanged = std::function<void()>;

  Updates(shell::Desktop& desktop, daemon::Daemon& engine, std::shared_ptr<Facility> facility,
          OfferChanged offer_changed);
  Updates(const Updates&) = delete;
  Updates& operator=(const Updates&) = delete;

  // The version offered in the tray menu, if any.
  [[nodiscard]] std::optional<std::string> available() const;
  void set_available(std::optional<std::string> version);
  // Stores `version` as the last one announced; the one stored before.
  [[nodiscard]] std::optional<std::string> replace_announced(std::string version);
  // Marks an install as running: false, changing nothing, when one already runs.
  [[nodiscard]] bool begin_install();
  void end_install();

  // Tells the tray that the offer was settled.
  void announce_offer() const;

  [[nodiscard]] shell::Desktop& desktop() const { return desktop_; }
  [[nodiscard]] daemon::Daemon& engine() const { return engine_; }
  [[nodiscard]] Facility& facility() const { return *facility_; }

 private:
  mutable std::mutex available_mutex_;
  std::optional<std::string> available_;
  mutable std::mutex announced_mutex_;
  std::optional<std::string> announced_;
  mutable std::mutex installing_mutex_;
  bool installing_ = false;

  shell::Desktop& desktop_;
  daemon::Daemon& engine_;
  const std::shared_ptr<Facility> facility_;
  const OfferChanged offer_changed_;
};

// Whether updates are configured: the packaged "updater" settings hold a "pubkey" that is a
// non-empty text not beginning with "REPLACE_".
[[nodiscard]] bool configured(shell::Desktop& desktop);

// Starts the update schedule on the runtime when updates are configured, else says on standard
// error that they are off. Returns at once.
void start(Updates& updates);

// The schedule on `executor`: a check 120 s after the start, then one 6 hours after the end of
// each check, on the engine's clock. Lives as long as the process.
void start_schedule(Updates& updates, asio::any_io_executor executor);

// Checks for a newer release, updates the offer and announces it to the tray, and tells the user
// of a version not told before (any version, and every outcome, when `interactive`). The error
// text when the check failed.
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> check(Updates& updates,
                                                                      bool interactive);

// Installs what a fresh check finds and restarts into it; ignored while an install runs. A
// failure is shown as a notification and keeps the offer.
[[nodiscard]] asio::awaitable<void> install(Updates& updates);

}  // namespace rurored::update
