/*
 * Starts and stops an in-process daemon on Unix sockets and gives tests the means to steer it.
 * start() binds the sockets, queues the accept loops and launches the thread last. From then on,
 * methods that read or change records, scripts and counts take the mutex, while those that act on
 * open connections are posted to the io_context and run on the daemon's thread. The wait methods
 * sleep on a condition variable that this thread signals.
 */
#include "tests/support/test_daemon.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <asio/post.hpp>

#include "tests/support/daemon_impl.hpp"

namespace rurored::testd {
namespace {

using nlohmann::json;

// Call it straight after the failing call, since other library calls may change errno.
std::string system_error(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// A short base keeps the socket path well inside the 108 bytes of sun_path.
std::expected<std::string, std::string> make_temp_dir() {
  std::string base = "/tmp";
  // TMPDIR counts only if absolute and under 64 bytes. At worst that is 63, plus 13 for the
  // directory name and 15 for the socket name: 91 bytes.
  if (const char* tmpdir = std::getenv("TMPDIR");
      tmpdir != nullptr && *tmpdir == '/' && std::strlen(tmpdir) < 64) {
    base = tmpdir;
  }
  std::string pattern = base + "/testd-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(system_error("mkdtemp"));
  return pattern;
}

// The leading NUL puts the name in Linux's abstract namespace, where no file is made. Process id
// and counter keep names apart between and within processes; the counter is atomic, so daemons may
// start on several threads.
std::string abstract_name() {
  static std::atomic<unsigned> counter{0};
  return std::string(1, '\0') + "testd-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter++);
}

// A socket file left by a daemon that is gone may be replaced; anything else stays.
std::expected<void, std::string> clear_stale_socket(const std::string& path) {
  struct stat info {};
  // A path that is too long or cannot be examined is passed on as it is, and listen_on reports the
  // trouble. The length test also bounds the memcpy below. lstat does not follow links, so a
  // symbolic link is refused as not a socket.
  if (path.size() >= sizeof(sockaddr_un::sun_path) || ::lstat(path.c_str(), &info) != 0) return {};
  if (!S_ISSOCK(info.st_mode)) return std::unexpected(path + " exists and is not a socket");
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return std::unexpected(system_error("socket"));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  // A connection that succeeds proves that someone is listening.
  const bool live = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  if (live) return std::unexpected(path + " is in use by another daemon");
  // bind() fails on an existing file even when nobody listens there, so the leftover has to go
  // first.
  if (::unlink(path.c_str()) != 0) return std::unexpected(system_error("unlink"));
  return {};
}

// The listening socket is made close-on-exec atomically, which asio's own open does not do.
std::expected<Acceptor, std::string> listen_on(asio::io_context& io, const std::string& path) {
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) {
    return std::unexpected("socket path must be 1 to 107 bytes long");
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(system_error("socket"));
  Acceptor acceptor(io);
  asio::error_code failure;
  acceptor.assign(asio::local::stream_protocol(), fd, failure);
  // Until assign succeeds the descriptor has no owner and is closed by hand; afterwards the
  // acceptor closes it on the error returns below.
  if (failure) {
    ::close(fd);
    return std::unexpected("assign: " + failure.message());
  }
  acceptor.bind(asio::local::stream_protocol::endpoint(path), failure);
  if (!failure) acceptor.listen(asio::socket_base::max_listen_connections, failure);
  if (failure) return std::unexpected("cannot listen: " + failure.message());
  return acceptor;
}

template <class Predicate>
bool wait_until(const TestDaemon::Impl& daemon, std::chrono::milliseconds timeout,
                Predicate predicate) {
  // The predicate runs with the mutex held, so the callers read the fields directly and not
  // through held() or watchers(), which lock it themselves. The result is false if the condition
  // is still unmet at the timeout.
  std::unique_lock lock(daemon.mutex);
  return daemon.changed.wait_for(lock, timeout, predicate);
}

}  // namespace

TestDaemon::TestDaemon() : impl_(std::make_unique<Impl>()) {}

std::expected<std::unique_ptr<TestDaemon>, std::string> TestDaemon::start(Options options) {
  // An early return destroys this object, so the destructor has to cope with a half-started
  // daemon: no thread, no socket file or no directory.
  std::unique_ptr<TestDaemon> daemon(new TestDaemon());
  auto& inside = *daemon->impl_;
  if (options.socket_path.empty()) {
    auto dir = make_temp_dir();
    if (!dir) return std::unexpected(dir.error());
    // Noted before listening is tried, so a failed start still removes the directory.
    inside.temp_dir = *dir;
    inside.socket_path = *dir + "/derudarid.sock";
  } else {
    inside.socket_path = options.socket_path;
    if (auto cleared = clear_stale_socket(inside.socket_path); !cleared) {
      return std::unexpected(cleared.error());
    }
  }
  auto file = listen_on(inside.io, inside.socket_path);
  if (!file) return std::unexpected(inside.socket_path + ": " + file.error());
  // Set after listen_on has succeeded, so a start refused because another daemon uses the path
  // does not unlink that daemon's file.
  inside.socket_file_bound = true;
  serve_on(inside, std::move(*file));
  if (options.abstract) {
    inside.abstract_path = abstract_name();
    auto abstract = listen_on(inside.io, inside.abstract_path);
    if (!abstract) return std::unexpected("abstract socket: " + abstract.error());
    serve_on(inside, std::move(*abstract));
  }
  // Started last, when the accept loops are already queued; without work io.run() would return at
  // once. The catch is needed because an exception leaving a thread function ends the process.
  inside.thread = std::thread([&io = inside.io] {
    try {
      io.run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "testd: %s\n", e.what());
    }
  });
  return daemon;
}

// The order matters: the thread is joined before the objects it uses are destroyed, the paths are
// copied before impl_ goes, and the socket file is removed before the directory, since rmdir takes
// only an empty one.
TestDaemon::~TestDaemon() {
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  const auto path = impl_->socket_path;
  const auto dir = impl_->temp_dir;
  const bool bound = impl_->socket_file_bound;
  impl_.reset();  // destroys the pending coroutines, closing every connection with them
  if (bound) ::unlink(path.c_str());
  if (!dir.empty()) ::rmdir(dir.c_str());
}

const std::string& TestDaemon::socket_path() const {
  // Returned without a lock: start() sets the path before the thread exists and nothing here
  // changes it later.
  return impl_->socket_path;
}
const std::string& TestDaemon::abstract_path() const {
  return impl_->abstract_path;
}

void TestDaemon::set_status(json status) {
  std::lock_guard lock(impl_->mutex);
  impl_->state.status = std::move(status);
}

void TestDaemon::set_prefs(json prefs) {
  std::lock_guard lock(impl_->mutex);
  impl_->state.prefs = std::move(prefs);
}

json TestDaemon::status() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->state.status;
}

json TestDaemon::prefs() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->state.prefs;
}

void TestDaemon::set_login_url(std::string url) {
  std::lock_guard lock(impl_->mutex);
  impl_->state.login_url = std::move(url);
}

void TestDaemon::fail(std::string path, int status, std::string error) {
  std::lock_guard lock(impl_->mutex);
  impl_->state.failures[std::move(path)] = Failure{status, std::move(error)};
}

void TestDaemon::clear_failures() {
  std::lock_guard lock(impl_->mutex);
  impl_->state.failures.clear();
}

// Read when a request is planned, so connections already being answered keep their framing.
void TestDaemon::set_framing(Framing framing, ChunkStyle chunks) {
  std::lock_guard lock(impl_->mutex);
  impl_->framing = Framed{framing, std::move(chunks)};
}

void TestDaemon::set_stream_framing(Framing framing, ChunkStyle chunks) {
  std::lock_guard lock(impl_->mutex);
  impl_->stream_framing = Framed{framing, std::move(chunks)};
}

void TestDaemon::script(Script script) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts.push_back(std::move(script));
}

std::size_t TestDaemon::scripts_left() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->scripts.size();
}

// Returns before anything is released. Connections held after the posted call has run stay held.
void TestDaemon::release_held() {
  asio::post(impl_->io, [&inside = *impl_] { release_all_held(inside); });
}

std::size_t TestDaemon::held() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->held_count;
}

bool TestDaemon::wait_for_held(std::size_t count, std::chrono::milliseconds timeout) const {
  // Waits for exactly this count: with three held, a wait for two lasts until one goes, and a wait
  // for zero sees them all released.
  return wait_until(*impl_, timeout, [&] { return impl_->held_count == count; });
}

void TestDaemon::publish(const json& notification) {
  publish_raw(dump(notification) + "\n");
}

// Reaches the streams registered when the posted call runs, and is not kept for later ones; use
// wait_for_watchers first. The bytes move into the handler because the caller's string is gone by
// then.
void TestDaemon::publish_raw(std::string body_bytes) {
  asio::post(impl_->io, [&inside = *impl_, bytes = std::move(body_bytes)] {
    send_to_watchers(inside, bytes, true);
  });
}

void TestDaemon::publish_wire(std::string bytes) {
  asio::post(impl_->io, [&inside = *impl_, bytes = std::move(bytes)] {
    send_to_watchers(inside, bytes, false);
  });
}

void TestDaemon::end_streams() {
  asio::post(impl_->io, [&inside = *impl_] { end_watchers(inside, true); });
}

void TestDaemon::drop_streams() {
  asio::post(impl_->io, [&inside = *impl_] { end_watchers(inside, false); });
}

std::size_t TestDaemon::watchers() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->watcher_count;
}

bool TestDaemon::wait_for_watchers(std::size_t count, std::chrono::milliseconds timeout) const {
  return wait_until(*impl_, timeout, [&] { return impl_->watcher_count == count; });
}

// A copy, in the order the requests were planned, refused ones included.
std::vector<Request> TestDaemon::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

bool TestDaemon::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  // At least, not exactly: the list only grows, so an exact test could miss its moment for good.
  return wait_until(*impl_, timeout, [&] { return impl_->requests.size() >= count; });
}

}  // namespace rurored::testd
