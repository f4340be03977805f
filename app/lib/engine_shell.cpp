#include "app/lib/engine_shell.hpp"

#include "app/daemon/texts.hpp"

namespace rurored::app {

void EngineShell::emit_status(std::uint64_t number,
                              std::shared_ptr<const std::string> payload_json) {
  // The check and the emission happen on the main thread, in the order the posts arrive there.
  // The text is shared, not copied: the page gets the engine's very bytes. How it differs from
  // the text before is worked out here, off the main thread, and only while a page listens: a
  // page that subscribes later gets its first text whole, and the main thread sends an edit only
  // to a page holding its base, so one that subscribes after this check is never sent a wrong one.
  auto edit = status_edits_.next(payload_json, desktop_.listened(daemon::STATUS_CHANGED_EVENT));
  desktop_.post(
      [this, number, payload = shell::JsonText(std::move(payload_json), std::move(edit))] {
        if (number < status_shown_) return;
        status_shown_ = number;
        desktop_.emit(daemon::STATUS_CHANGED_EVENT, payload);
      });
}

void EngineShell::rebuild_tray(std::uint64_t number, const daemon::Snapshot& snapshot) {
  // The tray builds its model on this thread and drops an older snapshot on the main thread.
  rebuild_tray_(number, snapshot);
}

std::expected<void, std::string> EngineShell::show_notification(std::string_view title,
                                                                std::string_view body_markup) {
  return desktop_.notify(title, body_markup);
}

std::expected<void, std::string> EngineShell::open_url(std::string_view url) {
  return desktop_.open_url(url);
}

std::optional<std::filesystem::path> EngineShell::app_data_dir() const {
  return desktop_.app_data_dir();
}

void EngineShell::log_line(std::string_view line) {
  desktop_.log_line(line);
}

}  // namespace rurored::app
