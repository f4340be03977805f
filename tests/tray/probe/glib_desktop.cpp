/*
 * Runs posted work on the GLib main loop, sends notifications over the session bus and keeps the
 * other effects in memory. Callers may be on the main thread or on the pool, so the recorded state
 * is read and written under mutex_, and record() turns it into one JSON object. Work handed over
 * from another thread runs only while the loop is running.
 */
#include "glib_desktop.hpp"

#include <cstdio>
#include <future>
#include <memory>

namespace tray_probe {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

// GLib calls this when it destroys the source, whether or not the work ran, so the function is
// freed here and not in run_once.
void drop(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void GlibDesktop::post(std::function<void()> work) {
  // The heap copy passes to GLib. Default priority, higher than the usual idle one, keeps posted
  // work from waiting behind other events.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)), drop);
}

bool GlibDesktop::call(std::function<void()> work) {
  // Waiting on the main thread would block the very loop that has to run the work, so it runs
  // directly.
  if (is_main_thread()) {
    work();
    return true;
  }
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  post([work = std::move(work), done] {
    work();
    done->set_value();
  });
  future.wait();
  return true;
}

std::expected<void, std::string> GlibDesktop::show_window(std::string_view) {
  std::lock_guard lock(mutex_);
  main_window_.visible = true;
  return {};
}

std::expected<void, std::string> GlibDesktop::hide_window(std::string_view) {
  std::lock_guard lock(mutex_);
  // Clears both flags, so a hidden window never stays focused.
  main_window_ = {};
  return {};
}

std::expected<void, std::string> GlibDesktop::focus_window(std::string_view) {
  std::lock_guard lock(mutex_);
  // Focusing a hidden window succeeds but leaves focused false; show has to come first.
  main_window_.focused = main_window_.visible;
  return {};
}

std::expected<bool, std::string> GlibDesktop::is_window_visible(std::string_view) const {
  std::lock_guard lock(mutex_);
  return main_window_.visible;
}

std::expected<bool, std::string> GlibDesktop::is_window_focused(std::string_view) const {
  std::lock_guard lock(mutex_);
  return main_window_.focused;
}

void GlibDesktop::emit(std::string_view event, rurored::shell::JsonText payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), *payload.text});
}

std::expected<void, std::string> GlibDesktop::open_url(std::string_view url) {
  std::lock_guard lock(mutex_);
  urls_.push_back(std::string(url));
  return {};
}

std::expected<void, std::string> GlibDesktop::copy_text(std::string_view text) {
  std::lock_guard lock(mutex_);
  clipboard_.push_back(std::string(text));
  return {};
}

std::expected<void, std::string> GlibDesktop::notify(std::string_view title,
                                                     std::string_view body_markup) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  // A string_view need not end in a null character, which the C call below relies on.
  const std::string summary(title), body(body_markup);
  // Blocks the caller for up to 5000 ms, with mutex_ not held. The two null pointers stand for an
  // empty action list and empty hints.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", "Vevodivo Rurored", 0u, "", summary.c_str(), body.c_str(),
                    nullptr, nullptr, -1),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    // The message belongs to the error, so it is copied before the error is freed.
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  g_variant_unref(reply);
  return {};
}

void GlibDesktop::exit(int code) {
  {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
  }
  // Comes after the code is stored, because the probe reads exit_code() as soon as the loop
  // returns.
  g_main_loop_quit(loop_);
}

void GlibDesktop::log_line(std::string_view line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::string(line));
  // Standard error keeps standard output free for the probe's JSON answers.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

nlohmann::json GlibDesktop::record() const {
  std::lock_guard lock(mutex_);
  return {{"window", {{"visible", main_window_.visible}, {"focused", main_window_.focused}}},
          {"events", events_},
          {"urls", urls_},
          {"clipboard", clipboard_},
          {"lines", lines_}};
}

}  // namespace tray_probe
