/*
 * Turns desktop requests into entries in lists and flags on in-memory windows, which a test can
 * then inspect. Nearly every method takes the same recursive mutex, and post, call and run_posted
 * keep it while they run work, so that work can call back into this object on the same thread.
 * exit sets main_loop_ended, after which post drops work and call refuses it. Failures set
 * beforehand in the optional members come back as errors from the matching methods.
 */
#include "tests/support/recording_desktop.hpp"

#include <asio/post.hpp>
#include <future>

namespace rurored::testing {

RecordingDesktop::RecordingDesktop(std::size_t workers)
    : main_thread_(std::this_thread::get_id()), pool_(workers) {}

RecordingDesktop::~RecordingDesktop() {
  // Lets queued tasks finish while the members they may use are still alive. A task that never
  // returns would block here.
  pool_.join();
}

bool RecordingDesktop::is_main_thread() const {
  return std::this_thread::get_id() == main_thread_;
}

void RecordingDesktop::post(std::function<void()> work) {
  auto held = lock();
  // Tested before defer_posts, so work posted after the loop has ended is dropped and not queued.
  if (main_loop_ended) return;
  if (defer_posts) {
    posted_.push_back(std::move(work));
    return;
  }
  work();
}

// Ignores defer_posts, because a true result means that the work has already run. It runs on the
// calling thread.
bool RecordingDesktop::call(std::function<void()> work) {
  auto held = lock();
  if (main_loop_ended) return false;
  work();
  return true;
}

void RecordingDesktop::run_posted() {
  auto held = lock();
  // Taken out first because a piece may post again while defer_posts is set. That would grow the
  // vector during the loop; this way the new work waits for the next run_posted.
  auto work = std::move(posted_);
  posted_.clear();
  for (auto& piece : work) piece();
}

void RecordingDesktop::drain_runtime() {
  // Tasks may post further tasks: wait until a marker posted last has run, twice over.
  for (int round = 0; round < 2; ++round) {
    // Do not call this while holding lock(), since a pool task that needs the mutex could then
    // never finish. Nor call it from a task on a pool with one worker, where the marker would have
    // no thread to run on.
    std::promise<void> done;
    asio::post(pool_, [&done] { done.set_value(); });
    done.get_future().wait();
  }
}

// The caller must hold the lock, as the returned pointer leads into `windows` and is valid only
// while that entry exists.
std::expected<RecordingDesktop::Window*, std::string> RecordingDesktop::find(std::string_view label,
                                                                             const char* request) {
  // Recorded before the lookup, so a request for an unknown window shows up too, for example as
  // "show main".
  window_requests.push_back(std::string(request) + " " + std::string(label));
  auto it = windows.find(label);
  if (it == windows.end()) return std::unexpected("no window " + std::string(label));
  return &it->second;
}

bool RecordingDesktop::has_window(std::string_view label) const {
  auto held = lock();
  return windows.contains(label);
}

std::expected<void, std::string> RecordingDesktop::show_window(std::string_view label) {
  auto held = lock();
  auto window = find(label, "show");
  if (!window) return std::unexpected(window.error());
  (*window)->visible = true;
  return {};
}

// Hiding also takes the focus away, and a later show_window does not bring it back.
std::expected<void, std::string> RecordingDesktop::hide_window(std::string_view label) {
  auto held = lock();
  auto window = find(label, "hide");
  if (!window) return std::unexpected(window.error());
  (*window)->visible = false;
  (*window)->focused = false;
  return {};
}

std::expected<void, std::string> RecordingDesktop::unminimize_window(std::string_view label) {
  auto held = lock();
  auto window = find(label, "unminimize");
  if (!window) return std::unexpected(window.error());
  (*window)->minimized = false;
  return {};
}

// Focusing a hidden window succeeds but leaves it unfocused, so show_window has to come first.
// Being minimized makes no difference.
std::expected<void, std::string> RecordingDesktop::focus_window(std::string_view label) {
  auto held = lock();
  auto window = find(label, "focus");
  if (!window) return std::unexpected(window.error());
  (*window)->focused = (*window)->visible;
  return {};
}

std::expected<void, std::string> RecordingDesktop::set_skip_taskbar(std::string_view label,
                                                                    bool skip) {
  auto held = lock();
  // The record tells the two directions apart: "skip-taskbar main" or "taskbar main".
  auto window = find(label, skip ? "skip-taskbar" : "taskbar");
  if (!window) return std::unexpected(window.error());
  (*window)->skip_taskbar = skip;
  return {};
}

std::expected<bool, std::string> RecordingDesktop::is_window_visible(std::string_view label) const {
  auto held = lock();
  // Looks in the map directly and not through find, so queries add nothing to window_requests.
  auto it = windows.find(label);
  if (it == windows.end()) return std::unexpected("no window " + std::string(label));
  return it->second.visible;
}

std::expected<bool, std::string> RecordingDesktop::is_window_focused(std::string_view label) const {
  auto held = lock();
  auto it = windows.find(label);
  if (it == windows.end()) return std::unexpected("no window " + std::string(label));
  return it->second.focused;
}

void RecordingDesktop::emit(std::string_view event, shell::JsonText payload) {
  auto held = lock();
  // The text must be copied before the next line moves the payload away. Both lists grow together,
  // so the same index means the same emission.
  events.emplace_back(std::string(event), *payload.text);
  payloads.push_back(std::move(payload));
}

bool RecordingDesktop::listened(std::string_view event) const {
  auto held = lock();
  return listened_events.contains(event);
}

std::expected<void, std::string> RecordingDesktop::open_url(std::string_view url) {
  auto held = lock();
  // Stored before the failure check, so refused attempts are listed as well; copy_text and notify
  // check first and list only successes.
  opened_urls.emplace_back(url);
  if (open_failure) return std::unexpected(*open_failure);
  return {};
}

std::expected<void, std::string> RecordingDesktop::copy_text(std::string_view text) {
  auto held = lock();
  if (copy_failure) return std::unexpected(*copy_failure);
  clipboard.emplace_back(text);
  return {};
}

std::expected<void, std::string> RecordingDesktop::notify(std::string_view title,
                                                          std::string_view body_markup) {
  auto held = lock();
  if (notify_failure) return std::unexpected(*notify_failure);
  notices.push_back({std::string(title), std::string(body_markup)});
  return {};
}

const nlohmann::json& RecordingDesktop::plugin_config(std::string_view plugin) const {
  // Static because the method returns a reference, which has to outlive the call. For a known
  // plugin the reference leads into `plugins` and is used after the lock is gone, so that object
  // must not change meanwhile.
  static const nlohmann::json null_value;
  auto held = lock();
  auto it = plugins.find(std::string(plugin));
  return it == plugins.end() ? null_value : *it;
}

void RecordingDesktop::exit(int code) {
  auto held = lock();
  exits.push_back(code);
  // Control returns to the caller and the process goes on; only later post and call see the
  // change.
  main_loop_ended = true;
}

std::expected<void, std::string> RecordingDesktop::restart(const std::filesystem::path& program) {
  auto held = lock();
  // Records the program without starting it, even when a failure is scripted.
  restarts.push_back(program);
  if (restart_failure) return std::unexpected(*restart_failure);
  return {};
}

void RecordingDesktop::log_line(std::string_view line) {
  auto held = lock();
  lines.emplace_back(line);
}

}  // namespace rurored::testing
