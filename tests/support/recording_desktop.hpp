#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "shell/desktop.hpp"

namespace rurored::testing {

// A desktop without a display that records what the application asks of it. The thread that
// makes it counts as the main thread; work for the main thread runs inline, one piece at a time,
// unless `defer_posts` holds it back until `run_posted`.
class RecordingDesktop final : public shell::Desktop {
 public:
  struct Window {
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    bool skip_taskbar = true;
  };
  struct Notice {
    std::string title;
    std::string body;
    friend bool operator==(const Notice&, const Notice&) = default;
  };

  explicit RecordingDesktop(std::size_t workers = 4);
  ~RecordingDesktop() override;

  bool is_main_thread() const override;
  void post(std::function<void()> work) override;
  bool call(std::function<void()> work) override;
  asio::any_io_executor runtime() override { return pool_.get_executor(); }
  shell::StateRegistry& state() override { return state_; }

  bool has_window(std::string_view label) const override;
  std::expected<void, std::string> show_window(std::string_view label) override;
  std::expected<void, std::string> hide_window(std::string_view label) override;
  std::expected<void, std::string> unminimize_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  std::expected<void, std::string> set_skip_taskbar(std::string_view label, bool skip) override;
  std::expected<bool, std::string> is_window_visible(std::string_view label) const override;
  std::expected<bool, std::string> is_window_focused(std::string_view label) const override;

  void emit(std::string_view event, shell::JsonText payload) override;
  bool listened(std::string_view event) const override;
  std::expected<void, std::string> open_url(std::string_view url) override;
  std::expected<void, std::string> copy_text(std::string_view text) override;
  std::expected<void, std::string> notify(std::string_view title,
                                          std::string_view body_markup) override;

  std::string_view version() const override { return version_; }
  std::string_view identifier() const override { return "io.vevodivo.rurored"; }
  const nlohmann::json& plugin_config(std::string_view plugin) const override;
  std::span<const std::string> args() const override { return arguments; }
  std::optional<std::filesystem::path> app_data_dir() const override { return data_dir; }
  void exit(int code) override;
  std::expected<void, std::string> restart(const std::filesystem::path& program) override;
  void log_line(std::string_view line) override;

  // Runs the work that `post` held back while `defer_posts` was set.
  void run_posted();
  // Waits until every task posted to the runtime so far has finished.
  void drain_runtime();

  // Settings, before the code under test runs.
  bool defer_posts = false;
  bool main_loop_ended = false;  // `call` then refuses, as after exit
  std::vector<std::string> arguments;
  std::optional<std::filesystem::path> data_dir;
  nlohmann::json plugins = nlohmann::json::object();
  std::string version_ = "0.1.6";
  std::optional<std::string> open_failure, copy_failure, notify_failure, restart_failure;
  std::set<std::string, std::less<>> listened_events;  // events a page is subscribed to

  // Records, read under `lock()` while tasks may still run.
  std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(mutex_); }
  std::map<std::string, Window, std::less<>> windows{{"main", Window{}}};
  std::vector<std::string> window_requests;  // "show main", "hide main", "focus main", ...
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<shell::JsonText> payloads;  // each emission's text as it was handed over
  std::vector<std::string> opened_urls;
  std::vector<std::string> clipboard;
  std::vector<Notice> notices;
  std::vector<int> exits;
  std::vector<std::filesystem::path> restarts;
  std::vector<std::string> lines;

 private:
  std::expected<Window*, std::string> find(std::string_view label, const char* request);

  std::thread::id main_thread_;
  mutable std::recursive_mutex mutex_;
  std::vector<std::function<void()>> posted_;
  shell::StateRegistry state_;
  asio::thread_pool pool_;
};

}  // namespace rurored::testing
