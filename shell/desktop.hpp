#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include "shell/json_text.hpp"
#include "shell/state_registry.hpp"

namespace rurored::shell {

// What the application's own modules (start-up, commands, tray, updates) use of the desktop.
// The GTK/WebKit application implements it; tests use a recording fake. Knows nothing of the
// daemon.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // --- The main thread, which runs the toolkit's loop.
  [[nodiscard]] virtual bool is_main_thread() const = 0;
  // Queues `work` for the main thread; from any thread. Dropped unrun once the loop has ended.
  virtual void post(std::function<void()> work) = 0;
  // Runs `work` on the main thread and waits for it; inline when called there. False when the
  // loop has ended (or ends while waiting) and `work` did not run: callers never hang at exit.
  [[nodiscard]] virtual bool call(std::function<void()> work) = 0;

  // --- The async runtime (worker threads) that tasks and the engine run on.
  [[nodiscard]] virtual asio::any_io_executor runtime() = 0;

  // --- Shared state registered once, kept for the life of the process. Start-up alone uses it:
  // it keeps the parts it assembles here and hands each part what it uses.
  [[nodiscard]] virtual StateRegistry& state() = 0;

  // --- Windows by label. Main thread only; an unknown label is an error value.
  [[nodiscard]] virtual bool has_window(std::string_view label) const = 0;
  [[nodiscard]] virtual std::expected<void, std::string> show_window(std::string_view label) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> hide_window(std::string_view label) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> unminimize_window(
      std::string_view label) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> focus_window(std::string_view label) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> set_skip_taskbar(std::string_view label,
                                                                          bool skip) = 0;
  [[nodiscard]] virtual std::expected<bool, std::string> is_window_visible(
      std::string_view label) const = 0;
  [[nodiscard]] virtual std::expected<bool, std::string> is_window_focused(
      std::string_view label) const = 0;

  // --- Events to every window's page; from any thread. The payload is JSON text, which reaches
  // the page byte for byte.
  virtual void emit(std::string_view event, JsonText payload) = 0;
  // Whether some page is subscribed to `event` now; from any thread. A page that subscribes
  // later gets its first emission whole, so work that only serves a listening page may be
  // skipped while this is false.
  [[nodiscard]] virtual bool listened(std::string_view event) const = 0;

  // --- Platform facilities.
  // Opens a URL with the desktop's default handler; from any thread.
  [[nodiscard]] virtual std::expected<void, std::string> open_url(std::string_view url) = 0;
  // Writes text to the clipboard; main thread only.
  [[nodiscard]] virtual std::expected<void, std::string> copy_text(std::string_view text) = 0;
  // Shows a desktop notification; the body is notification markup, escaped by the caller. From
  // any thread except the main thread (it may wait for the notification service).
  [[nodiscard]] virtual std::expected<void, std::string> notify(std::string_view title,
                                                                std::string_view body_markup) = 0;

  // --- The application.
  [[nodiscard]] virtual std::string_view version() const = 0;
  [[nodiscard]] virtual std::string_view identifier() const = 0;
  // The packaged plugin settings of `plugin` ("updater"), null when there are none.
  [[nodiscard]] virtual const nlohmann::json& plugin_config(std::string_view plugin) const = 0;
  // The process's command-line arguments after the program name.
  [[nodiscard]] virtual std::span<const std::string> args() const = 0;
  // The XDG data directory joined with the identifier, when it can be resolved.
  [[nodiscard]] virtual std::optional<std::filesystem::path> app_data_dir() const = 0;
  // Ends the main loop and the process with `code`; from any thread.
  virtual void exit(int code) = 0;
  // Releases the single-instance name and replaces the process with the program at `program`
  // (the running executable when empty) with the same arguments. Returns only on failure, the
  // name owned again.
  [[nodiscard]] virtual std::expected<void, std::string> restart(
      const std::filesystem::path& program = {}) = 0;
  // One diagnostic line on standard error.
  virtual void log_line(std::string_view line) = 0;
};

}  // namespace rurored::shell
