/*
 * Checks how work is handed to the thread that runs GLib's default main context. Every test builds
 * its own MainThread on the test's thread, which then counts as the main one, and turns the
 * context by hand, so that queued work gets its chance at a known point. Work is queued from the
 * same thread or from a worker, before or after the end.
 */
#include "shell/gtk/main_thread.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace rurored::shell::gtk {
namespace {

// Iterates the default main context until `done` holds.
template <class Pred>
void iterate_until(Pred done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

TEST(MainThread, CallOnTheMainThreadRunsInline) {
  MainThread main;
  bool ran = false;
  EXPECT_TRUE(main.call([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(MainThread, PostNeverRunsInline) {
  MainThread main;
  bool ran = false;
  main.post([&] { ran = true; });
  EXPECT_FALSE(ran);
  iterate_until([&] { return ran; });
}

TEST(MainThread, WorkFromAWorkerRunsOnTheMainThread) {
  MainThread main;
  std::atomic<bool> on_main{false};
  std::atomic<bool> finished{false};
  // A plain bool will do, since it is read after the join; `finished` is polled while the worker
  // still runs and has to be atomic.
  bool called = false;
  std::thread worker([&] {
    called = main.call([&] { on_main = main.is_main_thread(); });
    finished = true;
    // The main thread may be blocked inside an iteration, and setting the flag does not end that
    // wait.
    g_main_context_wakeup(nullptr);
  });
  iterate_until([&] { return finished.load(); });
  worker.join();
  EXPECT_TRUE(called);
  EXPECT_TRUE(on_main);
}

TEST(MainThread, EndReleasesAWaitingWorker) {
  MainThread main;
  std::promise<bool> called;
  std::thread worker([&] { called.set_value(main.call([] { FAIL() << "ran after the end"; })); });
  // The loop never runs the call; ending it lets the worker go with false.
  std::this_thread::yield();
  main.end();
  EXPECT_FALSE(called.get_future().get());
  worker.join();
  // What was queued is dropped, never run.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(MainThread, AfterTheEndPostsAreDroppedAndFreed) {
  MainThread main;
  main.end();
  auto token = std::make_shared<int>(0);
  main.post([token] { FAIL() << "ran after the end"; });
  // A count of 1 means the closure's copy was already gone when post returned.
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_FALSE(main.call([] {}));
}

TEST(MainThread, QueuedWorkIsFreedWhenItNeverRuns) {
  MainThread main;
  auto token = std::make_shared<int>(0);
  main.post([token] {});
  EXPECT_EQ(token.use_count(), 2);
  main.end();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace rurored::shell::gtk
