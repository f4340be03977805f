/*
 * Starts a private dbus-daemon in a temporary directory and gives out its address, for tests that
 * need a bus open to other users too. The constructor writes the configuration, spawns the daemon
 * and waits for it to listen; the destructor ends it and removes the directory. The address stays
 * empty when the start fails, so a test must check it before use.
 */
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace rurored::shell::gtk {

// A message bus of the test's own whose policy lets any user connect, own names and call.
class OpenBus {
 public:
  OpenBus() {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/rurored-bus-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    // mkdtemp leaves the directory to its owner alone; the search bit lets other users reach the
    // socket by its path without listing the directory.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_exec);
    const auto socket = dir_ / "bus";
    std::ofstream(dir_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << socket.string()
        << "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/>"
           "<allow receive_sender=\"*\"/>"
           "<allow own=\"*\"/></policy></busconfig>\n";
    const auto config = (dir_ / "bus.conf").string();
    gchar* argv[] = {const_cast<gchar*>("dbus-daemon"),       const_cast<gchar*>("--nofork"),
                     const_cast<gchar*>("--print-address=1"), const_cast<gchar*>("--config-file"),
                     const_cast<gchar*>(config.c_str()),      nullptr};
    gint out_fd = -1;
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                  &pid_, nullptr, &out_fd, nullptr, nullptr)) {
      return;
    }
    // The address is printed once the daemon listens.
    std::string line;
    // Blocks until a newline, or until the pipe closes because the daemon ended without printing
    // one.
    char c = 0;
    while (::read(out_fd, &c, 1) == 1 && c != '\n') line += c;
    ::close(out_fd);
    if (line.empty() || !fs::exists(socket)) return;
    // Connecting to a Unix socket takes write permission on it.
    fs::permissions(socket, fs::perms::all);
    address_ = "unix:path=" + socket.string();
  }
  ~OpenBus() {
    // The id stays 0 if nothing was spawned, and kill with 0 would signal the test's own process
    // group.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  OpenBus(const OpenBus&) = delete;
  OpenBus& operator=(const OpenBus&) = delete;

  [[nodiscard]] const std::optional<std::string>& address() const { return address_; }

 private:
  std::filesystem::path dir_;
  GPid pid_ = 0;
  std::optional<std::string> address_;
};

}  // namespace rurored::shell::gtk
