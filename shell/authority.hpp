#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rurored::shell {

// Who made a command call: whether the page is the application's own (served from its own
// scheme, its packaged files), and the label of the window it lives in; the window's one webview
// carries the same label.
struct Caller {
  bool local = false;
  std::string window{};
};

// One grant of a command: who may call it.
struct Grant {
  // Local grants cover the packaged page. A page that is not our own is granted nothing.
  bool local = true;
  std::vector<std::string> windows{};   // glob patterns over the calling window's label
  std::vector<std::string> webviews{};  // glob patterns over the calling webview's label
  std::optional<std::uint64_t> scope{};
};

// Command identifier ("plugin:event|listen") to its grants.
using CommandGrants = std::map<std::string, std::vector<Grant>, std::less<>>;

// The resolved permissions a page runs under.
struct ResolvedPermissions {
  CommandGrants allowed{};
  CommandGrants denied{};
};

// Shell commands are named "plugin:<family>|<command>"; the application's own have plain names.
[[nodiscard]] bool is_shell_command(std::string_view command);

// Glob match: "*" any run of characters, "?" one character, everything else literally.
[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

// Decides whether a page may call a command, the one place that does: shell commands, and every
// command of a page that is not our own, need a grant; the application's own commands are open to
// our own page. Immutable; safe from any thread.
class Authority {
 public:
  explicit Authority(ResolvedPermissions permissions);

  // Passes when the call may go to a handler; otherwise "Command {} not allowed by ACL".
  // Whether a handler exists is the caller's question ("Command {} not found").
  [[nodiscard]] std::expected<void, std::string> check(std::string_view command,
                                                       const Caller& caller) const;

  [[nodiscard]] const ResolvedPermissions& permissions() const { return permissions_; }

 private:
  ResolvedPermissions permissions_;
};

}  // namespace rurored::shell
