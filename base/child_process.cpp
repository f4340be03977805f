#include "base/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <tuple>

extern char** environ;

namespace rurored::child {
namespace {

// A descriptor closed when its owner goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Owns a posix_spawn file-actions object.
class Actions {
 public:
  Actions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~Actions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  Actions(const Actions&) = delete;
  Actions& operator=(const Actions&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }
  // A failed step leaves the object unusable, which spawning then reports.
  void step(int rc) {
    if (rc != 0) ok_ = false;
  }
  [[nodiscard]] posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// One captured stream: our end of its pipe and what has been kept of it.
struct Capture {
  Capture(std::string& kept, bool& over) : text(&kept), cut(&over) {}
  Fd read;
  Fd write;  // the child's end, closed here once it has it
  std::string* text;
  bool* cut;
};

// Reads what is there now into `capture`, keeping up to `limit` bytes; false at the end of the
// stream, on an error, and when a non-blocking pipe is empty.
bool read_some(Capture& capture, std::size_t limit) {
  std::array<char, 16384> buffer;
  ssize_t n = 0;
  do {
    n = ::read(capture.read.get(), buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  const auto got = static_cast<std::size_t>(n);
  const std::size_t room = limit - std::min(limit, capture.text->size());
  capture.text->append(buffer.data(), std::min(room, got));
  if (got > room) *capture.cut = true;
  return true;
}

// What the child left in the pipe before it ended, without waiting for a child of its own that
// may still hold the pipe open.
void read_rest(Capture& capture, std::size_t limit) {
  if (capture.read.get() < 0) return;
  const int flags = ::fcntl(capture.read.get(), F_GETFL);
  if (flags < 0 || ::fcntl(capture.read.get(), F_SETFL, flags | O_NONBLOCK) != 0) return;
  while (read_some(capture, limit)) {
  }
}

// Waits for `pid`, again after an interruption; the status or -1 with errno.
int reap(pid_t pid, int& status, int options = 0) {
  while (true) {
    const pid_t got = ::waitpid(pid, &status, options);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Milliseconds until `deadline`, rounded up so that a wake-up is never early; 0 once passed.
int wait_ms(Instant deadline, Instant now) {
  if (now >= deadline) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return static_cast<int>(std::min<long long>(left, 60'000));
}

}  // namespace

std::string error_text(const Error& error) {
  const std::string& program = error.program;
  switch (error.failure) {
    case Failure::no_program:
      return "no program to run";
    case Failure::no_pipe:
      return program + ": output pipe: " + std::strerror(error.error);
    case Failure::not_started:
      return program + ": " + std::strerror(error.error);
    case Failure::deadline:
      return program + ": still running at its deadline";
    case Failure::lost:
      return program + ": " + std::strerror(error.error);
  }
  return program;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  return environment;
}

std::expected<Ended, Error> run(const Request& request, const Now& now) {
  const auto fail = [&](Failure failure, int error) {
    const std::string program = request.argv.empty() ? std::string() : request.argv.front();
    return std::unexpected(Error{.failure = failure, .program = program, .error = error});
  };
  if (request.argv.empty()) return fail(Failure::no_program, 0);
  const std::string& program = request.argv.front();

  Ended ended;
  Capture out(ended.out, ended.out_cut);
  Capture err(ended.err, ended.err_cut);
  Actions actions;
  actions.step(
      posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0));
  for (auto [output, target, capture] : {std::tuple{request.out, STDOUT_FILENO, &out},
                                         std::tuple{request.err, STDERR_FILENO, &err}}) {
    if (output == Output::discard) {
      actions.step(
          posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", O_WRONLY, 0));
    } else if (output == Output::capture) {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) return fail(Failure::no_pipe, errno);
      capture->read.reset(ends[0]);
      capture->write.reset(ends[1]);
      actions.step(posix_spawn_file_actions_adddup2(actions.get(), ends[1], target));
    }
  }
  // A descriptor a library opened without close-on-exec stays out of the child too.
  actions.step(posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1));
  if (!actions.ok()) return fail(Failure::not_started, ENOMEM);

  std::vector<char*> args;
  args.reserve(request.argv.size() + 1);
  for (const auto& arg : request.argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  env.reserve(request.environment.size() + 1);
  for (const auto& entry : request.environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);

  pid_t pid = 0;
  if (const int rc =
          posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, args.data(), env.data());
      rc != 0) {
    return fail(Failure::not_started, rc);
  }
  out.write.reset();
  err.write.reset();

  // Readable once the child has ended, so that its end and its output are awaited together.
  // Without one (a kernel before 5.3) the end is asked for between short waits: a child of the
  // child may hold a pipe open long after the child has ended.
  Fd ended_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    std::array<pollfd, 3> fds{};
    std::size_t count = 0;
    for (const Capture* capture : {&out, &err}) {
      if (capture->read.get() >= 0) fds[count++] = pollfd{capture->read.get(), POLLIN, 0};
    }
    if (ended_fd.get() >= 0) fds[count++] = pollfd{ended_fd.get(), POLLIN, 0};
    int timeout = -1;
    if (request.deadline) timeout = wait_ms(*request.deadline, now());
    if (ended_fd.get() < 0) {
      const pid_t got = reap(pid, status, WNOHANG);
      if (got == pid) break;
      if (got < 0) return fail(Failure::lost, errno);
      if (count == 0 && !request.deadline) {
        if (reap(pid, status) != pid) return fail(Failure::lost, errno);
        break;
      }
      timeout = timeout < 0 ? 10 : std::min(timeout, 10);
    }
    if (::poll(fds.data(), count, timeout) < 0 && errno != EINTR) {
      const int error = errno;
      ::kill(pid, SIGKILL);
      (void)reap(pid, status);
      return fail(Failure::lost, error);
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0 || fds[i].fd == ended_fd.get()) continue;
      Capture& capture = fds[i].fd == out.read.get() ? out : err;
      if (!read_some(capture, request.output_limit)) capture.read.reset();
    }
    if (ended_fd.get() >= 0 && count > 0 && fds[count - 1].revents != 0) {
      if (reap(pid, status) != pid) return fail(Failure::lost, errno);
      reaped = true;
    } else if (request.deadline && now() >= *request.deadline) {
      ::kill(pid, SIGKILL);
      (void)reap(pid, status);
      return fail(Failure::deadline, 0);
    }
  }
  read_rest(out, request.output_limit);
  read_rest(err, request.output_limit);
  ended.signalled = WIFSIGNALED(status);
  ended.code = ended.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
  return ended;
}

}  // namespace rurored::child
