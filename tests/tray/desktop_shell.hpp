#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "app/daemon/shell.hpp"
#include "shell/desktop.hpp"

namespace rurored::tray_testing {

// The engine's view of a desktop in the tests, as the application wires it: status events,
// notifications, URLs and lines go to the desktop; a tray rebuild does what `rebuild` does
// (nothing when it is empty).
class DesktopShell final : public daemon::Shell {
 public:
  using Rebuild = std::function<void(std::uint64_t number, const daemon::Snapshot& snapshot)>;

  explicit DesktopShell(shell::Desktop& desktop, Rebuild rebuild = {})
      : desktop_(desktop), rebuild_(std::move(rebuild)) {}
  void emit_status(std::uint64_t, std::shared_ptr<const std::string> payload) override {
    desktop_.emit("status-changed", shell::JsonText(std::move(payload)));
  }
  void rebuild_tray(std::uint64_t number, const daemon::Snapshot& snapshot) override {
    if (rebuild_) rebuild_(number, snapshot);
  }
  std::expected<void, std::string> show_notification(std::string_view title,
                                                     std::string_view body) override {
    return desktop_.notify(title, body);
  }
  std::expected<void, std::string> open_url(std::string_view url) override {
    return desktop_.open_url(url);
  }
  std::optional<std::filesystem::path> app_data_dir() const override { return std::nullopt; }
  void log_line(std::string_view line) override { desktop_.log_line(line); }

 private:
  shell::Desktop& desktop_;
  Rebuild rebuild_;
};

}  // namespace rurored::tray_testing
