#pragma once

// The inside of TestDaemon, shared by its public methods and the code that serves connections.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/steady_timer.hpp>

#include "tests/support/daemon_state.hpp"
#include "tests/support/test_daemon.hpp"

namespace rurored::testd {

// One open notification stream; lives in the coroutine that serves it.
struct Watcher {
  explicit Watcher(const asio::any_io_executor& executor) : wake(executor) {}
  asio::steady_timer wake;         // cancelled to wake the writer
  std::deque<std::string> outbox;  // wire bytes not yet written
  bool chunked = false;
  ChunkStyle chunks;
  bool ending = false;  // close once the outbox is written
};

struct TestDaemon::Impl {
  // Guarded by `mutex`: all that the test's threads read or write.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  DaemonState state;
  std::deque<Script> scripts;
  Framed framing{Framing::length, {}};
  Framed stream_framing{Framing::chunked, {}};
  std::vector<Request> requests;
  std::size_t watcher_count = 0;
  std::size_t held_count = 0;

  // Touched only on the daemon's thread.
  std::set<Watcher*> watchers;
  std::set<asio::steady_timer*> held;

  std::string socket_path;
  std::string abstract_path;
  std::string temp_dir;  // ours to remove, empty when the caller chose the path
  bool socket_file_bound = false;

  // Declared last so that coroutines it still holds are destroyed while the rest is alive.
  asio::io_context io;
  std::thread thread;
};

using Acceptor = asio::local::stream_protocol::acceptor;

// Starts accepting on the daemon's thread (the coroutine owns the acceptor).
void serve_on(TestDaemon::Impl& daemon, Acceptor acceptor);

// Daemon's thread only.
void send_to_watchers(TestDaemon::Impl& daemon, const std::string& bytes, bool frame);
void end_watchers(TestDaemon::Impl& daemon, bool properly);
void release_all_held(TestDaemon::Impl& daemon);

}  // namespace rurored::testd
