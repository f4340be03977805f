// The single-instance guard on a bus of the test's own that, unlike a session bus, admits every
// user: a later launch of another user is refused, one of our own user is handed over.
#include "shell/gtk/single_instance.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "shell/bus_names.hpp"
#include "tests/shell/open_bus.hpp"

namespace rurored::shell::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* IDENTIFIER = "io.vevodivo.rurored.GuardTest";
constexpr uid_t NOBODY = 65534;

// What a caller's `gdbus call` came to.
struct CallOutcome {
  // Stays -1 when the command could not be started or was ended by a signal.
  int status = -1;
  std::string error;
};

// Calls ExecuteCallback as `uid` while the main context runs the guard's side.
CallOutcome call_as(uid_t uid, const std::string& address) {
  // The name and the path are derived from the same IDENTIFIER that the test gives to acquire, so
  // the call is aimed at that guard.
  const auto name = single_instance_name(IDENTIFIER);
  const auto path = single_instance_object_path(name);
  const auto user = std::to_string(uid);
  std::vector<std::string> args = {"/usr/bin/setpriv",
                                   "--reuid=" + user,
                                   "--regid=" + user,
                                   "--clear-groups",
                                   "/usr/bin/gdbus",
                                   "call",
                                   "--session",
                                   "--dest",
                                   name,
                                   "--object-path",
                                   path,
                                   "--method",
                                   "org.SingleInstance.DBus.ExecuteCallback",
                                   "['--from-" + user + "']",
                                   "/"};
  // Points into the strings of `args`, which must therefore be complete before this and stay
  // unchanged until the spawn.
  std::vector<gchar*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto bus = "DBUS_SESSION_BUS_ADDRESS=" + address;
  // Replaces the whole environment of the child. There is no PATH in it, and both programs are
  // named by absolute path.
  gchar* envp[] = {const_cast<gchar*>(bus.c_str()), const_cast<gchar*>("HOME=/"), nullptr};
  GPid pid = 0;
  gint err_fd = -1;
  CallOutcome outcome;
  // A child watch needs G_SPAWN_DO_NOT_REAP_CHILD; otherwise GLib would reap the child itself and
  // its status would be lost.
  if (!g_spawn_async_with_pipes(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                nullptr, &pid, nullptr, nullptr, &err_fd, nullptr)) {
    return outcome;
  }
  // Lives on the stack and is written by the callback, so the function must not return before
  // `ended` is set.
  struct Watch {
    bool ended = false;
    int status = -1;
  } watch;
  g_child_watch_add(
      pid,
      [](GPid child, gint status, gpointer data) {
        auto* w = static_cast<Watch*>(data);
        w->ended = true;
        w->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        g_spawn_close_pid(child);
      },
      &watch);
  while (!watch.ended) g_main_context_iteration(nullptr, TRUE);
  outcome.status = watch.status;
  char buffer[4096];
  // Read after the child's exit: the pipe keeps what was written, and read gives 0 once the write
  // end is closed.
  for (ssize_t n; (n = ::read(err_fd, buffer, sizeof buffer)) > 0;) outcome.error.append(buffer, n);
  ::close(err_fd);
  return outcome;
}

TEST(SingleInstance, HandsOverOnlyToTheSameUser) {
  // Taking on another user id needs root, so the test is skipped elsewhere.
  if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv") || !fs::exists("/usr/bin/gdbus")) {
    GTEST_SKIP() << "needs root, setpriv and gdbus to call as another user";
  }
  OpenBus bus;
  ASSERT_TRUE(bus.address()) << "no message bus";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address()->c_str(), 1);

  // Declared outside the guard's block, because the guard's callback refers to it and it has to
  // outlive the guard.
  std::vector<std::vector<std::string>> handed;
  std::string error;
  {
    // The block ends the guard while the bus is still running and the variable is still set.
    SingleInstance guard;
    ASSERT_EQ(
        guard.acquire(
            IDENTIFIER, {"first"},
            [&](std::vector<std::string> argv, std::string) { handed.push_back(argv); }, error),
        SingleInstance::Outcome::primary)
        << error;

    // The refusal must show on both sides: the caller fails with AccessDenied, and the callback
    // has not run.
    const auto other = call_as(NOBODY, *bus.address());
    EXPECT_NE(other.status, 0);
    EXPECT_NE(other.error.find("AccessDenied"), std::string::npos) << other.error;
    EXPECT_TRUE(handed.empty());

    const auto same = call_as(::geteuid(), *bus.address());
    EXPECT_EQ(same.status, 0) << same.error;
    // The effective user is 0 here, or the test would have been skipped, so call_as sends
    // "--from-0". The list must hold that one entry, with no trace of the call from 65534.
    EXPECT_EQ(handed, (std::vector<std::vector<std::string>>{{"--from-0"}}));
    guard.release();
  }
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace rurored::shell::gtk
