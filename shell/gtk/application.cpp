#include "shell/gtk/application.hpp"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtk/gtk.h>
#include <asio/post.hpp>

#include "base/data_home.hpp"
#include "shell/gtk/page_web.hpp"
#include "shell/gtk/services.hpp"
#include "shell/gtk/webkit_library.hpp"
#include "shell/ipc_request.hpp"

namespace rurored::shell::gtk {

Application::Application(AppOptions options) : options_(std::move(options)) {
  if (options_.argv.size() > 1) args_.assign(options_.argv.begin() + 1, options_.argv.end());
}

Application::~Application() {
  if (code_release_ != 0) g_source_remove(code_release_);
  windows_.clear();
  if (context_ != nullptr) g_object_unref(context_);
  if (loop_ != nullptr) g_main_loop_unref(loop_);
  runtime_.join();
}

std::expected<int, std::string> Application::run() {
  // GLib's first socket (the session bus's) and GTK's initialisation each make the pipe's signal
  // ignored for the whole process, which every program started later would inherit. What the
  // process had chosen is put back once both have been.
  struct sigaction chosen {};
  ::sigaction(SIGPIPE, nullptr, &chosen);
  std::string guard_error;
  auto outcome = single_instance_.acquire(
      options_.identifier, options_.argv,
      [this](std::vector<std::string> argv, std::string cwd) {
        if (second_launch_) second_launch_(*this, std::move(argv), std::move(cwd));
      },
      guard_error);
  if (!guard_error.empty()) log_line("single-instance: " + guard_error);
  if (outcome == SingleInstance::Outcome::handed_over) {
    handed_over_ = true;
    return 0;
  }
  const bool initialized = gtk_init_check(nullptr, nullptr);
  // Where GLib does it, done now should the bus have made no socket.
  g_type_class_unref(g_type_class_ref(G_TYPE_SOCKET));
  ::sigaction(SIGPIPE, &chosen, nullptr);
  if (!initialized) {
    return std::unexpected(std::string("failed to initialize GTK: cannot open the display"));
  }
  router_ = std::make_unique<CommandRouter>(options_.authority, options_.version, handler_);
  for (const auto& config : options_.windows) {
    windows_.emplace(config.label,
                     std::make_unique<WebWindow>(*this, config, options_.icon, options_.view_made,
                                                 options_.page_release_delay));
  }
  loop_ = g_main_loop_new(nullptr, FALSE);
  if (setup_) {
    if (auto ready = setup_(*this); !ready) return std::unexpected("setup: " + ready.error());
  }
  g_main_loop_run(loop_);
  // From here no posted work runs, and every worker waiting for the main thread is let go.
  main_.end();
  return exit_code_.load();
}

WebKitWebContext* Application::web_context() {
  // Made with the first page: until then WebKit starts no process of its own.
  if (context_ == nullptr) context_ = new_page_context(serve_page, serve_ipc, this);
  return context_;
}

void Application::page_released() {
  for (const auto& [label, window] : windows_) {
    if (window->view() != nullptr) return;
  }
  if (context_ != nullptr) g_object_unref(context_);
  context_ = nullptr;
  // What the pages' life left free in this process's heap goes back to the system as well, and
  // WebKit's code, which no page runs now. The context's teardown runs some of that code for a
  // while longer, so it is let go once more when that is over.
  malloc_trim(0);
  release_webkit_code();
  // Counted from this teardown, also when an earlier one's wait is still running.
  if (code_release_ != 0) g_source_remove(code_release_);
  code_release_ = g_timeout_add_seconds(CODE_SETTLE_SECONDS, on_code_settled, this);
}

gboolean Application::on_code_settled(gpointer self) {
  auto* app = static_cast<Application*>(self);
  app->code_release_ = 0;
  if (app->context_ == nullptr) release_webkit_code();
  return G_SOURCE_REMOVE;
}

WebWindow* Application::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

WebWindow* Application::window_of(WebKitWebView* view) const {
  for (const auto& [label, window] : windows_) {
    if (window->view() == view) return window.get();
  }
  return nullptr;
}

std::expected<WebWindow*, std::string> Application::window_request(std::string_view label) const {
  if (!is_main_thread()) {
    return std::unexpected(std::string("window requests belong on the main thread"));
  }
  if (auto* window = find(label)) return window;
  return std::unexpected("no window " + std::string(label));
}

bool Application::has_window(std::string_view label) const {
  return find(label) != nullptr;
}

std::expected<void, std::string> Application::show_window(std::string_view label) {
  auto window = window_request(label);
  if (!window) return std::unexpected(window.error());
  (*window)->show();
  return {};
}

std::expected<void, std::string> Application::hide_window(std::string_view label) {
  auto window = window_request(label);
  if (!window) return std::unexpected(window.error());
  (*window)->hide();
  return {};
}

std::expected<void, std::string> Application::unminimize_window(std::string_view label) {
  auto window = window_request(label);
  if (!window) return std::unexpected(window.error());
  (*window)->unminimize();
  return {};
}

std::expected<void, std::string> Application::focus_window(std::string_view label) {
  auto window = window_request(label);
  if (!window) return std::unexpected(window.error());
  (*window)->focus();
  return {};
}

std::expected<void, std::string> Application::set_skip_taskbar(std::string_view label, bool skip) {
  auto window = window_request(label);
  if (!window) return std::unexpected(window.error());
  (*window)->set_skip_taskbar(skip);
  return {};
}

std::expected<bool, std::string> Application::is_window_visible(std::string_view label) const {
  auto window = window_request(label);
  if (!window) return std::unexpected(window.error());
  return (*window)->visible();
}

std::expected<bool, std::string> Application::is_window_focused(std::string_view label) const {
  auto window = window_request(label);
  if (!window) return std::unexpected(window.error());
  return (*window)->focused();
}

void Application::emit(std::string_view event, JsonText payload) {
  if (is_main_thread()) {
    emit_now(std::string(event), payload);
    return;
  }
  post(
      [this, name = std::string(event), payload = std::move(payload)] { emit_now(name, payload); });
}

void Application::emit_now(const std::string& event, const JsonText& payload) {
  for (auto& [label, window] : windows_) {
    for (const auto& delivery : window->events().emit(event, payload)) window->dispatch(delivery);
  }
}

std::expected<void, std::string> Application::open_url(std::string_view url) {
  return open_uri(url);
}

void Application::open_external(std::string uri) {
  asio::post(runtime_, [this, uri = std::move(uri)] {
    if (auto opened = open_uri(uri); !opened) log_line("open url: " + opened.error());
  });
}

std::expected<void, std::string> Application::copy_text(std::string_view text) {
  if (is_main_thread()) return set_clipboard_text(text);
  std::expected<void, std::string> copied;
  if (!call([&] { copied = set_clipboard_text(text); })) {
    return std::unexpected(std::string("the application is ending"));
  }
  return copied;
}

std::expected<void, std::string> Application::notify(std::string_view title,
                                                     std::string_view body_markup) {
  if (!is_main_thread())
    return send_notification(options_.name, options_.identifier, title, body_markup);
  // The main thread never waits for the notification service.
  asio::post(runtime_, [this, title = std::string(title), body = std::string(body_markup)] {
    if (auto shown = send_notification(options_.name, options_.identifier, title, body); !shown) {
      log_line("notification: " + shown.error());
    }
  });
  return {};
}

const nlohmann::json& Application::plugin_config(std::string_view plugin) const {
  return plugin_settings(options_.plugins, plugin);
}

std::optional<std::filesystem::path> Application::app_data_dir() const {
  // GLib's own answer keeps a relative XDG_DATA_HOME, which names no directory.
  auto data = user_data_home(std::getenv("XDG_DATA_HOME"), g_get_home_dir());
  if (!data) return std::nullopt;
  return *data / options_.identifier;
}

void Application::exit(int code) {
  exit_code_.store(code);
  post([this] {
    if (loop_ != nullptr) g_main_loop_quit(loop_);
  });
}

std::expected<void, std::string> Application::restart(const std::filesystem::path& program) {
  // The new process must be able to own the single-instance name.
  single_instance_.release();
  const std::string path = program.empty() ? std::string("/proc/self/exe") : program.string();
  std::vector<std::string> words = options_.argv;
  if (words.empty()) words.push_back(path);
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  ::execv(path.c_str(), argv.data());
  const int failure = errno;
  // This process goes on, so it stays the one instance.
  single_instance_.reclaim();
  return std::unexpected("cannot start " + path + ": " + std::strerror(failure));
}

void Application::log_line(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::lock_guard lock(log_mutex_);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

bool Application::close_requested(WebWindow& window) {
  WindowEvent event{.label = window.label(), .kind = WindowEvent::Kind::close_requested};
  if (window_event_) window_event_(*this, event);
  return event.prevent_close;
}

void Application::route_command(WebWindow& window, Invocation invocation, const Caller& caller) {
  router_->route(*this, std::move(invocation), caller, window.events(),
                 [&window](const Dispatch& delivery) { window.dispatch(delivery); });
}

void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

}  // namespace rurored::shell::gtk
