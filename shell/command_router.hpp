#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/authority.hpp"
#include "shell/event_hub.hpp"
#include "shell/invocation.hpp"

namespace rurored::shell {

// Routes each command call of a page: every call passes the authority first; the shell's own
// event and version commands are served here; application commands go to the handler. Every call
// gets exactly one answer, also when the handler throws. Main thread only.
class CommandRouter {
 public:
  // No authority: nothing is granted.
  CommandRouter(std::shared_ptr<const Authority> authority, std::string version,
                CommandHandler handler);

  // `events` is the calling page's hub; `dispatch` delivers an event to that page.
  void route(Desktop& desktop, Invocation invocation, const Caller& caller, EventHub& events,
             const std::function<void(const Dispatch&)>& dispatch) const;

 private:
  void route_checked(Desktop& desktop, Invocation& invocation, const Caller& caller,
                     EventHub& events, const std::function<void(const Dispatch&)>& dispatch) const;
  void serve_shell_command(Invocation& invocation, EventHub& events,
                           const std::function<void(const Dispatch&)>& dispatch) const;

  std::shared_ptr<const Authority> authority_;
  std::string version_;
  CommandHandler handler_;
};

}  // namespace rurored::shell
