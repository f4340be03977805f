#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <webkit2/webkit2.h>
#include <asio/thread_pool.hpp>

#include "shell/command_router.hpp"
#include "shell/desktop.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/options.hpp"
#include "shell/gtk/single_instance.hpp"
#include "shell/gtk/web_window.hpp"

namespace rurored::shell::gtk {

// An event of a window, given to the window-event hook.
struct WindowEvent {
  enum class Kind { close_requested };
  std::string label;
  Kind kind = Kind::close_requested;
  bool prevent_close = false;  // set by the hook to refuse the close
};

// The desktop on GTK 3 and WebKitGTK: one object per process, made on the thread that becomes the
// main thread. Knows nothing of what the application does with it.
class Application final : public Desktop {
 public:
  using SetupHook = std::function<std::expected<void, std::string>(Desktop&)>;
  using WindowEventHook = std::function<void(Desktop&, WindowEvent&)>;
  using SecondLaunchHook =
      std::function<void(Desktop&, std::vector<std::string> argv, std::string cwd)>;

  // Runtime worker threads; the engine's tasks and asset answers run there.
  static constexpr std::size_t RUNTIME_THREADS = 4;

  explicit Application(AppOptions options);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application() override;

  // Hooks, installed before `run`.
  void on_setup(SetupHook hook) { setup_ = std::move(hook); }
  void on_window_event(WindowEventHook hook) { window_event_ = std::move(hook); }
  void on_command(CommandHandler handler) { handler_ = std::move(handler); }
  void on_second_launch(SecondLaunchHook hook) { second_launch_ = std::move(hook); }

  // Takes the single-instance name (a second launch hands over and answers 0 at once), starts
  // the toolkit, creates the declared windows, runs the setup hook and the main loop. Answers the
  // exit code, or why the application could not be built or set up. Afterwards stuck workers may
  // remain: end the process with `end_process`.
  [[nodiscard]] std::expected<int, std::string> run();
  // Whether `run` ended as a second launch.
  [[nodiscard]] bool handed_over() const { return handed_over_; }

  // --- Desktop
  bool is_main_thread() const override { return main_.is_main_thread(); }
  void post(std::function<void()> work) override { main_.post(std::move(work)); }
  bool call(std::function<void()> work) override { return main_.call(std::move(work)); }
  asio::any_io_executor runtime() override { return runtime_.get_executor(); }
  StateRegistry& state() override { return state_; }
  bool has_window(std::string_view label) const override;
  std::expected<void, std::string> show_window(std::string_view label) override;
  std::expected<void, std::string> hide_window(std::string_view label) override;
  std::expected<void, std::string> unminimize_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  std::expected<void, std::string> set_skip_taskbar(std::string_view label, bool skip) override;
  std::expected<bool, std::string> is_window_visible(std::string_view label) const override;
  std::expected<bool, std::string> is_window_focused(std::string_view label) const override;
  void emit(std::string_view event, JsonText payload) override;
  bool listened(std::string_view event) const override { return listeners_.any(event); }
  std::expected<void, std::string> open_url(std::string_view url) override;
  std::expected<void, std::string> copy_text(std::string_view text) override;
  std::expected<void, std::string> notify(std::string_view title,
                                          std::string_view body_markup) override;
  std::string_view version() const override { return options_.version; }
  std::string_view identifier() const override { return options_.identifier; }
  const nlohmann::json& plugin_config(std::string_view plugin) const override;
  std::span<const std::string> args() const override { return args_; }
  std::optional<std::filesystem::path> app_data_dir() const override;
  void exit(int code) override;
  std::expected<void, std::string> restart(const std::filesystem::path& program) override;
  void log_line(std::string_view line) override;

  // --- For the windows and the schemes (main thread).
  // Whether the window-event hook refused the close.
  [[nodiscard]] bool close_requested(WebWindow& window);
  // Opens a web link the page followed, off the main thread.
  void open_external(std::string uri);
  void route_command(WebWindow& window, Invocation invocation, const Caller& caller);
  // The web context of every window's page, made on first use.
  [[nodiscard]] WebKitWebContext* web_context();
  // A window let its page go: once no window has one, the web context goes too.
  void page_released();
  // Where every window's hub counts its page's subscriptions.
  [[nodiscard]] EventListeners& event_listeners() { return listeners_; }

 private:
  [[nodiscard]] WebWindow* find(std::string_view label) const;
  [[nodiscard]] WebWindow* window_of(WebKitWebView* view) const;
  [[nodiscard]] std::expected<WebWindow*, std::string> window_request(std::string_view label) const;
  void emit_now(const std::string& event, const JsonText& payload);
  static void serve_page(WebKitURISchemeRequest* request, gpointer self);
  static void serve_ipc(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_code_settled(gpointer self);

  // How long WebKit's teardown of a web context runs its code.
  static constexpr guint CODE_SETTLE_SECONDS = 10;

  AppOptions options_;
  std::vector<std::string> args_;
  MainThread main_;
  asio::thread_pool runtime_{RUNTIME_THREADS};
  StateRegistry state_;
  SingleInstance single_instance_;
  std::unique_ptr<CommandRouter> router_;
  SetupHook setup_;
  WindowEventHook window_event_;
  CommandHandler handler_;
  SecondLaunchHook second_launch_;
  WebKitWebContext* context_ = nullptr;
  guint code_release_ = 0;  // letting WebKit's code go again once its teardown is over
  EventListeners listeners_;  // outlives the windows, whose hubs count there
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  GMainLoop* loop_ = nullptr;
  std::atomic<int> exit_code_{0};
  bool handed_over_ = false;
  std::mutex log_mutex_;
};

// Ends the process at once with `code`, after flushing standard output and error: no destructor
// runs and no worker is joined, so a worker stuck in a call cannot hold the exit up.
[[noreturn]] void end_process(int code);

}  // namespace rurored::shell::gtk
