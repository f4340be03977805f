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
                     // The answer is a short tuple; whatever else it prints past the limit is
                     // read and dropped.
                     .out = child::Output::capture,
                     .err = child::Output::capture});
  if (!ended || !ended->succeeded()) return false;
  // Decoding with replacement characters never makes or breaks an ASCII "true", so the bytes
  // are searched as they are.
  return ended->out.find("true") != std::string::npos;
}

}  // namespace rurored::tray
