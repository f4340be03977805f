#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "shell/event_hub.hpp"
#include "shell/invocation.hpp"

namespace rurored::shell {

// Who made a command call: whether the page is the application's own (served from its own
// scheme), and the label of the window it lives in.
struct Caller {
  bool local = false;
  std::string window;
};

// Lets a command through or refuses it with "Command {} not allowed by ACL".
using CommandCheck =
    std::function<std::expected<void, std::string>(std::string_view command, const Caller&)>;

// Routes each command call of a page: shell commands and calls from a page that is not our own
// pass the check first; the shell's own event and version commands are served here; application
// commands go to the handler. Every call gets exactly one answer, also when the check or the
// handler throws. Main thread only.
class CommandRouter {
 public:
  CommandRouter(CommandCheck check, std::string version, CommandHandler handler);

  // `events` is the calling page's hub; `run_script` runs a script in that page.
  void route(Desktop& desktop, Invocation invocation, const Caller& caller, EventHub& events,
             const std::function<void(std::string)>& run_script) const;

 private:
  void route_checked(Desktop& desktop, Invocation& invocation, const Caller& caller,
                     EventHub& events, const std::function<void(std::string)>& run_script) const;
  void serve_shell_command(Invocation& invocation, EventHub& events,
                           const std::function<void(std::string)>& run_script) const;

  CommandCheck check_;
  std::string version_;
  CommandHandler handler_;
};

}  // namespace rurored::shell
