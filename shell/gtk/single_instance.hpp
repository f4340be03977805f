#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "shell/gtk/gobject.hpp"

namespace rurored::shell::gtk {

// The single-instance guard on the session bus: the first process owns a well-known name and
// serves org.SingleInstance.DBus; a later one hands its argument list and working directory to
// it through ExecuteCallback, which the guard answers only for a caller of the same user.
class SingleInstance {
 public:
  enum class Outcome {
    primary,      // this process owns the name
    handed_over,  // another process owns it and was told (or telling it failed): end with 0
    unguarded,    // no bus, or the name could not be owned: carry on without the guard
  };
  // Called on the main thread with a later launch's arguments and working directory; never after
  // the guard is gone.
  using Callback = std::function<void(std::vector<std::string> argv, std::string cwd)>;

  SingleInstance() = default;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  // Main thread, before the loop runs. `error` receives why the guard is off, if it is.
  [[nodiscard]] Outcome acquire(const std::string& identifier, const std::vector<std::string>& argv,
                                Callback callback, std::string& error);
  // Gives the name up, so that a restarted process can own it; from any thread.
  void release();
  // Owns the released name again, when this process goes on after all (the restart could not
  // start the program): later launches are handed over to it as before. From the thread that
  // released it.
  void reclaim();

 private:
  static void on_method_call(GDBusConnection* connection, const gchar* sender, const gchar*,
                             const gchar*, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  // Asks the bus for the name without queueing; the bus's answer, or none with `error` set.
  [[nodiscard]] std::optional<guint32> request_name(std::string& error) const;

  Object<GDBusConnection> connection_;
  std::string name_;
  guint registration_ = 0;
  bool owned_ = false;
  bool released_ = false;                     // owned, then given up by `release`
  std::shared_ptr<const Callback> callback_;  // pending calls hold it weakly
};

}  // namespace rurored::shell::gtk
