/*
 * Joins a GLib main thread and a pool of two runtime threads behind the Desktop interface, so the
 * tray runs with real concurrency but without real windows. The thread that constructs the object
 * counts as the main thread, and is_main_thread() decides from that whether call() runs work in
 * place or posts it. Questions about a page, arguments, plugin settings or a data directory get
 * fixed, empty answers.
 */
#pragma once

#include <gio/gio.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "shell/desktop.hpp"

namespace tray_probe {

// A desktop on a real GLib main loop for driving the tray end to end: main-thread work goes
// through the loop, notifications go to the session bus's notification service, windows and
// the rest are recorded.
class GlibDesktop final : public rurored::shell::Desktop {
 public:
  // Focused implies visible; hide_window and focus_window keep it so.
  struct Window {
    bool visible = false;
    bool focused = false;
  };

  // Construct it on the thread that will run the loop. The loop is borrowed: it must outlive this
  // object and is not released here.
  explicit GlibDesktop(GMainLoop* loop) : loop_(loop), main_(std::this_thread::get_id()) {}
  // Runs before any member is destroyed, so pool tasks that still use the mutex or the records
  // finish first.
  ~GlibDesktop() override { pool_.join(); }

  bool is_main_thread() const override { return std::this_thread::get_id() == main_; }
  void post(std::function<void()> work) override;
  bool call(std::function<void()> work) override;
  asio::any_io_executor runtime() override { return pool_.get_executor(); }
  rurored::shell::StateRegistry& state() override { return state_; }

  // Only "main" exists. The window methods ignore their label and act on that one record.
  bool has_window(std::string_view label) const override { return label == "main"; }
  std::expected<void, std::string> show_window(std::string_view) override;
  std::expected<void, std::string> hide_window(std::string_view) override;
  // Succeeds without a trace, since Window has no field for it; the same holds for
  // set_skip_taskbar.
  std::expected<void, std::string> unminimize_window(std::string_view) override { return {}; }
  std::expected<void, std::string> focus_window(std::string_view) override;
  std::expected<void, std::string> set_skip_taskbar(std::string_view, bool) override { return {}; }
  std::expected<bool, std::string> is_window_visible(std::string_view) const override;
  std::expected<bool, std::string> is_window_focused(std::string_view) const override;

  void emit(std::string_view event, rurored::shell::JsonText payload) override;
  // No page here.
  bool listened(std::string_view) const override { return false; }
  std::expected<void, std::string> open_url(std::string_view url) override;
  std::expected<void, std::string> copy_text(std::string_view text) override;
  std::expected<void, std::string> notify(std::string_view title,
                                          std::string_view body_markup) override;

  std::string_view version() const override { return "0.0.0"; }
  std::string_view identifier() const override { return "io.vevodivo.rurored"; }
  // Returns a reference, so the null value has to be a member and not a temporary.
  const nlohmann::json& plugin_config(std::string_view) const override { return null_; }
  std::span<const std::string> args() const override { return {}; }
  std::optional<std::filesystem::path> app_data_dir() const override { return std::nullopt; }
  void exit(int code) override;
  std::expected<void, std::string> restart(const std::filesystem::path&) override {
    return std::unexpected(std::string("no restart here"));
  }
  void log_line(std::string_view line) override;

  // What happened, as JSON, for the driving test.
  nlohmann::json record() const;
  // Stays -1 until exit() has run; the probe reads it after the loop has ended.
  int exit_code() const { return exit_code_; }

 private:
  GMainLoop* loop_;
  std::thread::id main_;
  asio::thread_pool pool_{2};
  rurored::shell::StateRegistry state_;
  nlohmann::json null_;
  // Mutable so that const readers such as record() can lock it. Both pool threads and the main
  // thread may record at the same time.
  mutable std::mutex mutex_;
  Window main_window_;
  // Starts as an array, as the three below do, so a record with no entries shows [] instead of
  // null.
  nlohmann::json events_ = nlohmann::json::array();
  nlohmann::json urls_ = nlohmann::json::array();
  nlohmann::json clipboard_ = nlohmann::json::array();
  nlohmann::json lines_ = nlohmann::json::array();
  int exit_code_ = -1;
};

}  // namespace tray_probe
