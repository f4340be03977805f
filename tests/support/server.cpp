// The daemon's thread: accepting, reading each request, and answering it as scripted.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <variant>

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "tests/support/daemon_impl.hpp"

namespace rurored::testd {
namespace {

using asio::experimental::awaitable_operators::operator||;
using Socket = asio::local::stream_protocol::socket;
using Impl = TestDaemon::Impl;

// Errors come back as the first element of a tuple, not as exceptions, so a client that goes away
// just ends its coroutine without a report on stderr.
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);
constexpr std::size_t kPeekBytes = 64 * 1024;

// Completion handler of the spawned coroutines. It prints a standard exception here, so one failed
// connection does not unwind io.run() and end the daemon's thread.
void report(std::exception_ptr failure) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "testd: %s\n", e.what());
  }
}

struct Incoming {
  Parsed parsed;
  std::size_t unread = 0;  // bytes of the last arrival, still queued in the socket
};

// What plan_for decides under the mutex and serve carries out after releasing it, so no lock is
// held across a co_await.
struct Plan {
  std::variant<Raw, Silent, Framed> action;  // Framed: serve the notification stream
  std::vector<std::string> notices;          // lines for the open streams
};

// Keeps a count that the test thread can wait on in step with a set of the daemon's thread.
template <class T>
class Registration {
 public:
  // The set belongs to the daemon's thread and is changed without the lock; the count is its copy
  // for other threads and changes under the mutex. The item must outlive the guard, so declare the
  // guard after it.
  Registration(Impl& daemon, std::set<T*>& set, std::size_t& count, T& item)
      : daemon_(daemon), set_(set), count_(count), item_(item) {
    set_.insert(&item_);
    bump(+1);
  }
  ~Registration() {
    set_.erase(&item_);
    bump(-1);
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  void bump(int delta) {
    std::lock_guard lock(daemon_.mutex);
    // For -1 the int converts to the largest size_t and the sum wraps to the right value: 1
    // becomes 0.
    count_ += delta;
    daemon_.changed.notify_all();
  }
  Impl& daemon_;
  std::set<T*>& set_;
  std::size_t& count_;
  T& item_;
};

// Takes bytes already seen by a peek, so this synchronous read finds them waiting and does not
// stall the daemon's thread.
bool consume(Socket& socket, std::size_t count) {
  std::vector<char> sink(count);
  asio::error_code failure;
  asio::read(socket, asio::buffer(sink), failure);
  return !failure;
}

// Bytes are peeked before they are read, so that the last arrival can stay in the socket: closing
// a Unix socket with unread input is what makes the peer's read fail with ECONNRESET.
asio::awaitable<std::optional<Incoming>> read_request(Socket& socket) {
  std::string consumed;
  std::vector<char> buffer(kPeekBytes);
  for (;;) {
    auto [failure, count] = co_await socket.async_receive(
        asio::buffer(buffer), asio::socket_base::message_peek, use_tuple);
    if (failure || count == 0) co_return std::nullopt;
    // The whole text is parsed anew at each arrival. If 300 bytes come first and 200 complete the
    // request, the 300 are consumed, the 200 stay queued and unread is 200.
    std::string seen = consumed;
    seen.append(buffer.data(), count);
    auto parsed = parse_request(seen);
    if (parsed.progress != Progress::need_more) co_return Incoming{std::move(parsed), count};
    // An incomplete arrival has to leave the socket, or the next peek would return the same bytes
    // and append them twice.
    if (!consume(socket, count)) co_return std::nullopt;
    consumed = std::move(seen);
  }
}

Raw answer(const Reply& reply, const Framed& framing) {
  const auto body = reply.body ? dump(*reply.body) : std::string();
  return Raw{{encode_answer(reply.status, body, framing.framing, framing.chunks)}, {}, {}};
}

std::optional<Script> take_script(std::deque<Script>& scripts, std::string_view target) {
  for (auto it = scripts.begin(); it != scripts.end(); ++it) {
    if (!target.starts_with(it->path)) continue;
    // Moved out first, since erase destroys the element. Erasing also ends the use of the
    // iterator, so the function returns at once.
    auto script = std::move(*it);
    scripts.erase(it);
    return script;
  }
  return std::nullopt;
}

// Recording the request, taking a script and changing the state happen under one lock, so a setter
// called from a test falls wholly before or after them. The request is recorded before its answer
// is sent: wait_for_requests can return while the client is still waiting.
Plan plan_for(Impl& daemon, const Parsed& parsed) {
  std::lock_guard lock(daemon.mutex);
  daemon.requests.push_back(parsed.request);
  daemon.changed.notify_all();
  // A refused request is recorded but uses up no script and does not reach the state.
  if (parsed.progress == Progress::bad) {
    return {answer(error_reply(parsed.status, parsed.reason), daemon.framing), {}};
  }
  auto framing = daemon.framing;
  auto stream_framing = daemon.stream_framing;
  if (auto script = take_script(daemon.scripts, parsed.request.target)) {
    // Raw and Silent return before state.handle, so such a request changes no state and causes no
    // notices. Framed goes on to the usual answer.
    if (auto* raw = std::get_if<Raw>(&script->answer)) return {std::move(*raw), {}};
    if (std::holds_alternative<Silent>(script->answer)) return {Silent{}, {}};
    // Sets both framings because whether the endpoint streams is known only after handle.
    framing = stream_framing = std::get<Framed>(script->answer);
  }
  const auto reply = daemon.state.handle(parsed.request);
  Plan plan = reply.stream ? Plan{stream_framing, {}} : Plan{answer(reply, framing), {}};
  for (const auto& notice : reply.notices) plan.notices.push_back(dump(notice) + "\n");
  return plan;
}

// Readiness may be left over from bytes already read, so only a read that finds the end counts.
// Anything more the client sends is discarded.
asio::awaitable<void> until_closed_by_peer(Socket& socket) {
  char discard[512];
  for (;;) {
    auto [failure] = co_await socket.async_wait(Socket::wait_read, use_tuple);
    if (failure) co_return;
    // MSG_DONTWAIT keeps stale readiness from blocking the thread that serves all connections;
    // EAGAIN then means waiting again.
    const auto got = ::recv(socket.native_handle(), discard, sizeof discard, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) co_return;
  }
}

// Until release_held(), the client closing, or the daemon stopping.
asio::awaitable<void> hold(Impl& daemon, Socket& socket) {
  // A timer that does not expire by itself: release_all_held cancels it. With use_tuple the
  // cancelled wait counts as a normal result and so ends the || below, where an exception would
  // leave it waiting for the peer.
  asio::steady_timer release(socket.get_executor(), asio::steady_timer::time_point::max());
  Registration guard(daemon, daemon.held, daemon.held_count, release);
  co_await (release.async_wait(use_tuple) || until_closed_by_peer(socket));
}

asio::awaitable<void> send_raw(Impl& daemon, Socket& socket, const Raw& raw) {
  asio::steady_timer pause(socket.get_executor());
  for (std::size_t i = 0; i < raw.pieces.size(); ++i) {
    // The pause stands between pieces, so three pieces have two pauses and the first goes out at
    // once.
    if (i > 0 && raw.gap.count() > 0) {
      pause.expires_after(raw.gap);
      co_await pause.async_wait(use_tuple);
    }
    auto [failure, count] =
        co_await asio::async_write(socket, asio::buffer(raw.pieces[i]), use_tuple);
    if (failure) co_return;
  }
  // The other endings need no step here: the socket closes when serve returns.
  if (raw.ending == Ending::keep_open) co_await hold(daemon, socket);
}

asio::awaitable<void> stream(Impl& daemon, Socket& socket, const Framed& framing) {
  Watcher watcher(socket.get_executor());
  watcher.chunked = framing.framing == Framing::chunked;
  watcher.chunks = framing.chunks;
  // Queued before the watcher is registered, so the head precedes whatever is published.
  // Framing::empty sets ending at once, and the stream closes after its head.
  watcher.outbox.push_back(stream_head(framing.framing));
  watcher.ending = framing.framing == Framing::empty;
  Registration guard(daemon, daemon.watchers, daemon.watcher_count, watcher);
  for (;;) {
    while (!watcher.outbox.empty()) {
      // The deque keeps the front in place while more is queued behind it.
      auto [failure, count] =
          co_await asio::async_write(socket, asio::buffer(watcher.outbox.front()), use_tuple);
      if (failure) co_return;
      watcher.outbox.pop_front();
    }
    // Tested once the outbox is empty, so bytes queued before the end, a last chunk included, are
    // still written.
    if (watcher.ending) co_return;
    // send_to_watchers and end_watchers cancel this timer after changing the watcher; the loop
    // then looks at outbox and ending again.
    watcher.wake.expires_at(asio::steady_timer::time_point::max());
    const auto woke = co_await (watcher.wake.async_wait(use_tuple) || until_closed_by_peer(socket));
    if (woke.index() == 1) co_return;  // the subscriber closed its end
  }
}

asio::awaitable<void> serve(Impl& daemon, Socket socket) {
  auto incoming = co_await read_request(socket);
  if (!incoming) co_return;
  auto plan = plan_for(daemon, incoming->parsed);
  // Notices are queued for streams already open before this request is answered. If this request
  // opens a stream itself, that one is not registered yet and does not get them.
  for (const auto& line : plan.notices) send_to_watchers(daemon, line, true);
  const auto* raw = std::get_if<Raw>(&plan.action);
  const bool reset = raw != nullptr && raw->ending == Ending::reset;
  // For every ending but reset the last arrival is read now; left queued, it would turn an
  // ordinary close into ECONNRESET for the client.
  if (!reset && !consume(socket, incoming->unread)) co_return;
  if (raw != nullptr) {
    co_await send_raw(daemon, socket, *raw);
  } else if (std::holds_alternative<Silent>(plan.action)) {
    co_await hold(daemon, socket);
  } else {
    co_await stream(daemon, socket, std::get<Framed>(plan.action));
  }
}

// Accepted sockets are made close-on-exec atomically, which asio's own accept does not do.
asio::awaitable<void> accept_loop(Impl& daemon, Acceptor acceptor) {
  for (;;) {
    auto [failure] = co_await acceptor.async_wait(Acceptor::wait_read, use_tuple);
    if (failure) co_return;
    const int fd =
        ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;  // the client gave up already, or nothing was pending
    Socket socket(daemon.io);
    asio::error_code assigned;
    socket.assign(asio::local::stream_protocol(), fd, assigned);
    // The socket owns the descriptor only after a successful assign, so on failure it is closed by
    // hand.
    if (assigned) {
      ::close(fd);
      continue;
    }
    // Each connection runs in its own coroutine, so a held or streaming one does not keep others
    // from being accepted.
    asio::co_spawn(daemon.io, serve(daemon, std::move(socket)), report);
  }
}

}  // namespace

// Only queues the accept loop; nothing is accepted until a thread runs daemon.io.
void serve_on(Impl& daemon, Acceptor acceptor) {
  asio::co_spawn(daemon.io, accept_loop(daemon, std::move(acceptor)), report);
}

// Call on the daemon's thread: watchers and their outboxes have no lock. With frame false the
// bytes go out as given, even to a chunked stream.
void send_to_watchers(Impl& daemon, const std::string& bytes, bool frame) {
  for (auto* watcher : daemon.watchers) {
    if (watcher->ending) continue;
    watcher->outbox.push_back(frame && watcher->chunked ? encode_chunks(bytes, watcher->chunks)
                                                        : bytes);
    // cancel() does not resume the coroutine inside this call, so the set keeps still during the
    // loop. A watcher busy writing has no wait to cancel and finds the new entry when it next
    // tests its outbox.
    watcher->wake.cancel();
  }
}

void end_watchers(Impl& daemon, bool properly) {
  for (auto* watcher : daemon.watchers) {
    if (watcher->ending) continue;
    // Without the last chunk, a chunked client sees the stream break off. For other framings both
    // ways of ending are the same.
    if (properly && watcher->chunked) watcher->outbox.push_back(last_chunk(watcher->chunks));
    watcher->ending = true;
    watcher->wake.cancel();
  }
}

void release_all_held(Impl& daemon) {
  for (auto* timer : daemon.held) timer->cancel();
}

}  // namespace rurored::testd
