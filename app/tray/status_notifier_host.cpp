#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "app/tray/tray.hpp"

extern char** environ;

namespace rurored::tray {
namespace {

// Both ends of a pipe, closed when done with.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Reads both pipes to their ends; the child may fill either first.
void drain(int out_fd, int err_fd, std::string& out) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::string ignored;
  char buffer[4096];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        continue;
      }
      (i == 0 ? out : ignored).append(buffer, static_cast<std::size_t>(n));
    }
  }
}

}  // namespace

bool status_notifier_host() {
  Pipe out, err;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  out.read = ends[0], out.write = ends[1];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  err.read = ends[0], err.write = ends[1];

  SpawnActions spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&spawn.actions, err.write, 2);
  // Nothing of ours beyond the three standard streams reaches the child, CLOEXEC or not.
  posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);

  const char* argv[] = {"gdbus",
                        "call",
                        "--session",
                        "--dest",
                        "org.freedesktop.DBus",
                        "--object-path",
                        "/org/freedesktop/DBus",
                        "--method",
                        "org.freedesktop.DBus.NameHasOwner",
                        "org.kde.StatusNotifierWatcher",
                        nullptr};
  pid_t child = -1;
  if (::posix_spawnp(&child, "gdbus", &spawn.actions, nullptr, const_cast<char**>(argv), environ) !=
      0) {
    return false;
  }
  ::close(out.write), out.write = -1;
  ::close(err.write), err.write = -1;

  std::string output;
  drain(out.read, err.read, output);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  // Decoding with replacement characters never makes or breaks an ASCII "true", so the bytes
  // are searched as they are.
  return output.find("true") != std::string::npos;
}

}  // namespace rurored::tray
