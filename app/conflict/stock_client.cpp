#include "app/conflict/stock_client.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>

namespace rurored::conflict {

namespace {

// Owns a posix_spawn file-actions object.
class FileActions {
 public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  [[nodiscard]] bool to_null(int fd) {
    return ok_ && posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", O_WRONLY, 0) == 0;
  }
  [[nodiscard]] bool close_from(int fd) {
    return ok_ && posix_spawn_file_actions_addclosefrom_np(&actions_, fd) == 0;
  }
  [[nodiscard]] const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

}  // namespace

int SpawnRunner::run(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  FileActions actions;
  if (!actions.to_null(STDOUT_FILENO) || !actions.to_null(STDERR_FILENO) ||
      !actions.close_from(STDERR_FILENO + 1)) {
    return -1;
  }

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // Our own descriptors are close-on-exec, but one that a library or the launcher left open
  // would not be: the child gets only the standard three.
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ) != 0) return -1;

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> Probe::stock_client_running() {
  // Held while pgrep runs: a caller arriving meanwhile waits and then shares the fresh answer.
  std::lock_guard lock(mutex_);
  if (cache_ && clock_.monotonic_now() - cache_->taken < CACHE_TTL) return cache_->result;

  const int status = runner_.run({"pgrep", "-x", std::string(STOCK_CLIENT_PROCESS)});
  // 0: a matching process exists. 1 (none), pgrep's own errors, a signal, or a pgrep that
  // could not start all mean no conflict.
  std::optional<std::string> result;
  if (status == 0) result.emplace(STOCK_CLIENT_PROCESS);
  cache_ = Entry{clock_.monotonic_now(), result};
  return result;
}

Probe& process_probe() {
  // Never destroyed: refreshes on worker threads may still probe while the process exits.
  static auto* const runner = new SpawnRunner();
  static auto* const clock = new daemon::SystemClock();
  static auto* const probe = new Probe(*runner, *clock);
  return *probe;
}

std::optional<std::string> stock_client_running() {
  return process_probe().stock_client_running();
}

}  // namespace rurored::conflict
