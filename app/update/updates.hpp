#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "app/update/facility.hpp"
#include "shell/desktop.hpp"

namespace rurored::update {

// The update state shared by the schedule, the tray and the install; each field under a mutex
// of its own, held only while that field is read or replaced.
class Updates {
 public:
  // The system's facility; the tray follows through `tray::rebuild`.
  Updates();
  // A given facility and tray hook (tests).
  Updates(std::shared_ptr<Facility> facility, TrayRebuild rebuild);

  // The version offered in the tray menu, if any.
  [[nodiscard]] std::optional<std::string> available() const;
  void set_available(std::optional<std::string> version);
  // Stores `version` as the last one announced; the one stored before.
  [[nodiscard]] std::optional<std::string> replace_announced(std::string version);
  // Marks an install as running: false, changing nothing, when one already runs.
  [[nodiscard]] bool begin_install();
  void end_install();

  [[nodiscard]] Facility& facility() const { return *facility_; }
  [[nodiscard]] const TrayRebuild& tray_rebuild() const { return rebuild_; }

 private:
  mutable std::mutex available_mutex_;
  std::optional<std::string> available_;
  mutable std::mutex announced_mutex_;
  std::optional<std::string> announced_;
  mutable std::mutex installing_mutex_;
  bool installing_ = false;

  std::shared_ptr<Facility> facility_;
  TrayRebuild rebuild_;
};

// Whether updates are configured: the packaged "updater" settings hold a "pubkey" that is a
// non-empty text not beginning with "REPLACE_".
[[nodiscard]] bool configured(shell::Desktop& desktop);

// Starts the update schedule on the runtime when updates are configured, else says on standard
// error that they are off. Returns at once.
void start(shell::Desktop& desktop);

// The schedule on `executor`: a check 120 s after the start, then one 6 hours after the end of
// each check, on the engine's clock. Lives as long as the process.
void start_schedule(shell::Desktop& desktop, asio::any_io_executor executor);

// Checks for a newer release, updates the offer and the tray, and announces a version not
// announced before (any version, and every outcome, when `interactive`). The facility's error
// text when the check failed.
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> check(shell::Desktop& desktop,
                                                                      bool interactive);

// Rebuilds the tray's menu, icon and tooltip from the stored snapshot.
void rebuild_tray(shell::Desktop& desktop);

// Installs what a fresh check finds and restarts into it; ignored while an install runs. A
// failure is shown as a notification and keeps the offer.
[[nodiscard]] asio::awaitable<void> install(shell::Desktop& desktop);

}  // namespace rurored::update
