#include <string>

#include "app/tray/tray.hpp"
#include "base/child_process.hpp"

namespace rurored::tray {

bool status_notifier_host() {
  auto ended = child::run(
      child::Request{.argv = {"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                              "--object-path", "/org/freedesktop/DBus", "--method",
                              "org.freedesktop.DBus.NameHasOwner", "org.kde.StatusNotifierWatcher"},
                     .environment = child::current_environment(),
                     .out = child::Output::capture,
                     .err = child::Output::capture,
                     // The answer is a short tuple; whatever else it prints is read and dropped.
                     .output_limit = 64 * 1024,
                     .deadline = std::nullopt});
  if (!ended || !ended->succeeded()) return false;
  // Decoding with replacement characters never makes or breaks an ASCII "true", so the bytes
  // are searched as they are.
  return ended->out.find("true") != std::string::npos;
}

}  // namespace rurored::tray
