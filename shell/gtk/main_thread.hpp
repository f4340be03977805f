#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <glib.h>

namespace rurored::shell::gtk {

// Whether the main loop has ended; shared with every queued piece of work, which may outlive the
// dispatcher.
struct LoopGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
};

// Runs work on the thread that owns the default main context (the thread that made this object).
// Posted work is owned by its idle source, so it is freed even when the source never runs. Once
// `end` is called (after the main loop has returned) posts are dropped and every caller waiting
// in `call` is released.
class MainThread {
 public:
  MainThread();
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  [[nodiscard]] bool is_main_thread() const { return std::this_thread::get_id() == main_; }
  // Queues `work`; from any thread, never inline.
  void post(std::function<void()> work);
  // Runs `work` on the main thread and waits for it; inline on the main thread. False when the
  // loop has ended, or ends during the wait, before `work` ran.
  [[nodiscard]] bool call(std::function<void()> work);
  // The main loop has returned: nothing posted runs any more.
  void end();
  [[nodiscard]] bool ended() const;

 private:
  std::thread::id main_;
  GMainContext* context_;
  std::shared_ptr<LoopGate> gate_;
};

}  // namespace rurored::shell::gtk
