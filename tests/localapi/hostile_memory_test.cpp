// How much memory a daemon that never stops sending can make the client take. Each case runs in
// a child process of its own, so that only its own allocations count towards the peak.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "localapi/client.hpp"
#include "localapi/http/limits.hpp"
#include "tests/support/process_status.hpp"
#include "tests/support/sanitized.hpp"

namespace rurored {
namespace {

using namespace std::chrono_literals;

using testing_support::kSanitized;
using testing_support::status_kib;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Sends everything, false once the client has gone.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A daemon that answers the preferences request with `prefs_head` and any other with
// `status_head`, then sends bytes without end until the client closes: 64 KiB chunks after a
// head that announces the chunked coding, plain bytes after any other.
class EndlessDaemon {
 public:
  EndlessDaemon(std::string status_head, std::string prefs_head)
      : directory_(std::filesystem::temp_directory_path() /
                   ("endless-" + std::to_string(::getpid()))),
        status_head_(std::move(status_head)),
        prefs_head_(std::move(prefs_head)) {
    std::filesystem::create_directories(directory_);
    path_ = (directory_ / "d.sock").string();
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "cannot listen: " << std::strerror(errno);
    }
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~EndlessDaemon() {
    (void)!::write(stop_[1], "x", 1);
    acceptor_.join();
    for (auto& connection : connections_) connection.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
    std::filesystem::remove_all(directory_);
  }

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  void accept_loop() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string& head =
        request.starts_with("GET /localapi/v0/prefs ") ? prefs_head_ : status_head_;
    const std::string filler(64 * 1024, 'x');
    const std::string piece =
        head.find("chunked") != std::string::npos ? "10000\r\n" + filler + "\r\n" : filler;
    if (send_all(fd, head)) {
      while (send_all(fd, piece)) {
      }
    }
    ::close(fd);
  }

  std::filesystem::path directory_;
  std::string status_head_;
  std::string prefs_head_;
  std::string path_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

struct Outcome {
  std::string errors;           // the text of each call's result, one per line
  std::size_t peak_growth = 0;  // bytes the peak resident size grew by during the calls
};

// Runs the status and the preferences calls at once against `socket` in a child process.
Outcome run_in_child(const std::string& socket) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {"pipe failed", 0};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The peak starts again from what the child holds now.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const std::size_t before = status_kib("VmHWM");
    asio::io_context context;
    const localapi::Client client(socket, 120s);
    std::string status_text, prefs_text;
    asio::co_spawn(context, client.status(), [&](std::exception_ptr, auto result) {
      status_text = result ? "ok" : result.error().text();
    });
    asio::co_spawn(context, client.prefs(), [&](std::exception_ptr, auto result) {
      prefs_text = result ? "ok" : result.error().text();
    });
    context.run();
    const std::size_t growth = (status_kib("VmHWM") - before) * 1024;
    const std::string report = std::to_string(growth) + "\n" + status_text + "\n" + prefs_text;
    (void)!::write(pipe_fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buffer[1024];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  const auto first = report.find('\n');
  if (first == std::string::npos) return {"child failed: " + report, 0};
  const Outcome outcome{report.substr(first + 1), std::stoull(report.substr(0, first))};
  std::printf("peak resident size grew by %zu MiB\n", outcome.peak_growth >> 20);
  return outcome;
}

const std::string kMalformed = "malformed response from Vevodivo Networking service: ";

TEST(HostileDaemon, EndlessBodiesStayWithinTheBodyLimitEach) {
  if (kSanitized) GTEST_SKIP() << "memory is shadowed under sanitizers";
  // One until the daemon closes, one chunked.
  EndlessDaemon daemon("HTTP/1.1 200 OK\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
  const Outcome outcome = run_in_child(daemon.path());
  EXPECT_EQ(outcome.errors, kMalformed + "body too large\n" + kMalformed + "body too large");
  // Both bodies at their limit at once, and a little for everything else. A body is copied at
  // most once as it grows, while still small, so it holds little more than the bytes received:
  // the bound holds however the two bodies interleave.
  EXPECT_LE(outcome.peak_growth, 2 * localapi::http::MAX_BODY_BYTES + 16 * kMiB)
      << outcome.peak_growth / kMiB << " MiB";
}

TEST(HostileDaemon, AnEndlessHeaderLineEndsAtTheHeadLimit) {
  if (kSanitized) GTEST_SKIP() << "memory is shadowed under sanitizers";
  EndlessDaemon daemon("HTTP/1.1 200 OK\r\nX-Endless: ", "HTTP/1.1 200 OK\r\nX-Endless: ");
  const Outcome outcome = run_in_child(daemon.path());
  EXPECT_EQ(outcome.errors,
            kMalformed + "response head too large\n" + kMalformed + "response head too large");
  EXPECT_LE(outcome.peak_growth, 16 * kMiB) << outcome.peak_growth / kMiB << " MiB";
}

}  // namespace
}  // namespace rurored
