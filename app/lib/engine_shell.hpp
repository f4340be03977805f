#pragma once

#include <cstdint>
#include <functional>

#include "app/daemon/shell.hpp"
#include "shell/desktop.hpp"
#include "shell/text_edit.hpp"

namespace rurored::app {

// How the tray is made to follow snapshot number `number`; start-up connects the tray's rebuild.
using TrayRebuild = std::function<void(std::uint64_t number, const daemon::Snapshot& snapshot)>;

// The engine's view of the desktop: status events to the page, the tray through `rebuild_tray`,
// notifications, the URL opener. Snapshots are numbered; on the main thread, one older than the
// last applied is dropped, so overlapping refreshes never leave an older state on screen.
class EngineShell final : public daemon::Shell {
 public:
  EngineShell(shell::Desktop& desktop, TrayRebuild rebuild_tray)
      : desktop_(desktop), rebuild_tray_(std::move(rebuild_tray)) {}

  void emit_status(std::uint64_t number, std::shared_ptr<const std::string> payload_json) override;
  void rebuild_tray(std::uint64_t number, const daemon::Snapshot& snapshot) override;
  [[nodiscard]] std::expected<void, std::string> show_notification(
      std::string_view title, std::string_view body_markup) override;
  [[nodiscard]] std::expected<void, std::string> open_url(std::string_view url) override;
  [[nodiscard]] std::optional<std::filesystem::path> app_data_dir() const override;
  void log_line(std::string_view line) override;

 private:
  shell::Desktop& desktop_;
  const TrayRebuild rebuild_tray_;
  std::uint64_t status_shown_ = 0;  // main thread only
  shell::TextEdits status_edits_;
};

}  // namespace rurored::app
