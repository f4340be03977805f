#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/daemon/shell.hpp"
#include "app/daemon/snapshot.hpp"
#include "app/daemon/texts.hpp"

namespace rurored::testing {

// The one recording shell of the tests: records everything the engine asks of the desktop.
class RecordingShell final : public daemon::Shell {
 public:
  struct Notice {
    std::string title;
    std::string body;
    friend bool operator==(const Notice&, const Notice&) = default;
  };

  // Both drop a number older than the last applied, as the desktop shell does on its main
  // thread, so a test sees exactly what would be on screen.
  void emit_status(std::uint64_t number, std::shared_ptr<const std::string> payload) override {
    if (on_emit_status) on_emit_status();
    std::lock_guard lock(mutex_);
    if (number < emitted_number_) return;
    emitted_number_ = number;
    events.emplace_back(daemon::STATUS_CHANGED_EVENT, *payload);
  }
  void rebuild_tray(std::uint64_t number, const daemon::Snapshot& snapshot) override {
    std::lock_guard lock(mutex_);
    if (number < tray_number_) return;
    tray_number_ = number;
    trays.push_back(snapshot);
  }
  std::expected<void, std::string> show_notification(std::string_view title,
                                                     std::string_view body) override {
    std::lock_guard lock(mutex_);
    if (notifications_throw) throw std::runtime_error("notification server crashed");
    if (notification_failure) return std::unexpected(*notification_failure);
    notices.push_back({std::string(title), std::string(body)});
    return {};
  }
  std::expected<void, std::string> open_url(std::string_view url) override {
    std::lock_guard lock(mutex_);
    opened.emplace_back(url);
    if (open_failure) return std::unexpected(*open_failure);
    return {};
  }
  std::optional<std::filesystem::path> app_data_dir() const override { return data_dir; }
  void log_line(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines.emplace_back(line);
  }

  std::vector<std::pair<std::string, std::string>> events;
  std::vector<daemon::Snapshot> trays;
  std::vector<Notice> notices;
  std::vector<std::string> opened;
  std::vector<std::string> lines;
  std::optional<std::string> notification_failure;
  bool notifications_throw = false;  // as a library might, instead of returning an error
  std::optional<std::string> open_failure;
  std::optional<std::filesystem::path> data_dir;
  std::function<void()> on_emit_status;  // called as each status is sent, before it is recorded

 private:
  std::mutex mutex_;
  std::uint64_t emitted_number_ = 0;
  std::uint64_t tray_number_ = 0;
};

}  // namespace rurored::testing
