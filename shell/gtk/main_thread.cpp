/*
 * Moves work onto the default main context by wrapping each function in an idle source, and lets
 * another thread wait for it through a gate both sides share. Ending sets a flag in that gate
 * under its mutex: work still queued is then dropped unrun and waiting callers wake.
 */
#include "shell/gtk/main_thread.hpp"

#include <cstdio>
#include <exception>

#include "shell/gtk/handover.hpp"

namespace rurored::shell::gtk {
namespace {

struct Posted {
  std::function<void()> work;
  std::shared_ptr<LoopGate> gate;
};

bool has_ended(LoopGate& gate) {
  std::lock_guard lock(gate.mutex);
  return gate.ended;
}

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<Posted*>(data);
  take_over(posted);
  if (has_ended(*posted->gate)) return G_SOURCE_REMOVE;
  try {
    posted->work();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "main thread: %s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "main thread: unknown failure\n");
  }
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
  // Also reached for work that never ran, so the handover is taken here as well as in
  // `run_posted`.
  take_over(data);
  delete static_cast<Posted*>(data);
}

}  // namespace

MainThread::MainThread()
    : main_(std::this_thread::get_id()),
      context_(g_main_context_default()),
      gate_(std::make_shared<LoopGate>()) {}

void MainThread::post(std::function<void()> work) {
  if (ended()) return;
  auto* posted = new Posted{std::move(work), gate_};
  hand_over(posted);
  GSource* source = g_idle_source_new();
  // An idle source starts at a lower priority, where busier sources could hold posted work back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, posted, free_posted);
  g_source_attach(source, context_);
  g_source_unref(source);
}

bool MainThread::call(std::function<void()> work) {
  if (is_main_thread()) {
    if (ended()) return false;
    work();
    return true;
  }
  // Only the gate's own mutex is held, and only while the condition variable waits on it.
  auto done = std::make_shared<bool>(false);
  auto gate = gate_;
  post([work = std::move(work), done, gate] {
    // The destructor marks the work done even when it throws, so the caller still wakes;
    // `run_posted` then logs the exception and `call` answers true.
    struct Finish {
      std::shared_ptr<bool> done;
      std::shared_ptr<LoopGate> gate;
      ~Finish() {
        std::lock_guard lock(gate->mutex);
        *done = true;
        gate->changed.notify_all();
      }
    } finish{done, gate};
    work();
  });
  std::unique_lock lock(gate->mutex);
  gate->changed.wait(lock, [&] { return *done || gate->ended; });
  return *done;
}

void MainThread::end() {
  std::lock_guard lock(gate_->mutex);
  gate_->ended = true;
  gate_->changed.notify_all();
}

bool MainThread::ended() const {
  return has_ended(*gate_);
}

}  // namespace rurored::shell::gtk
