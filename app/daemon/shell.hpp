#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rurored::daemon {

struct Snapshot;

// Everything the engine needs of the desktop around it. The GTK shell implements it; tests use a
// recording fake. Calls may come from any thread, and the engine holds no lock across them.
class Shell {
 public:
  virtual ~Shell() = default;

  // Sends snapshot number `number` (its JSON text in `payload_json`, passed on unchanged) to every
  // window's page as the event "status-changed"; failures are ignored. A number older than the
  // last one applied is dropped where it is applied, so overlapping refreshes never leave an older
  // snapshot shown.
  virtual void emit_status(std::uint64_t number,
                           std::shared_ptr<const std::string> payload_json) = 0;
  // Makes the tray icon and menu follow snapshot number `number`; returns once the main thread
  // has done it or dropped it as older than the last one applied.
  virtual void rebuild_tray(std::uint64_t number, const Snapshot& snapshot) = 0;
  // Shows a desktop notification. The body is notification markup: the caller has escaped it.
  [[nodiscard]] virtual std::expected<void, std::string> show_notification(
      std::string_view title, std::string_view body_markup) = 0;
  // Opens a URL with the desktop's default handler.
  [[nodiscard]] virtual std::expected<void, std::string> open_url(std::string_view url) = 0;
  // The per-user application data directory, when it can be resolved.
  [[nodiscard]] virtual std::optional<std::filesystem::path> app_data_dir() const = 0;
  // One diagnostic line on standard error.
  virtual void log_line(std::string_view line) = 0;
};

}  // namespace rurored::daemon
