#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rurored::shell {

// Where a page that calls a command comes from.
struct CallOrigin {
  // The page was served by the application's own scheme (its packaged files).
  bool local = false;
  // The calling window; its one webview carries the same label.
  std::string window_label{};
};

// One grant of a command: who may call it.
struct Grant {
  // Local grants cover the packaged page; remote ones a page whose URL matches `remote_url`.
  bool local = true;
  std::string remote_url{};             // a glob pattern; remote grants only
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
  // The application's own commands are checked like shell commands, also for local pages.
  bool app_commands_gated = false;
};

// Shell commands are named "plugin:<family>|<command>"; the application's own have plain names.
[[nodiscard]] bool is_shell_command(std::string_view command);

// Glob match: "*" any run of characters, "?" one character, everything else literally.
[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

// Decides whether a page may call a command. Immutable; safe from any thread.
class Authority {
 public:
  explicit Authority(ResolvedPermissions permissions);

  // Passes when the call may go to a handler; otherwise "Command {} not allowed by ACL".
  // Whether a handler exists is the caller's question ("Command {} not found").
  // `page_url` is the calling page's address, which remote grants match.
  [[nodiscard]] std::expected<void, std::string> check(std::string_view command,
                                                       const CallOrigin& origin,
                                                       std::string_view page_url = {}) const;

  [[nodiscard]] const ResolvedPermissions& permissions() const { return permissions_; }

 private:
  ResolvedPermissions permissions_;
};

}  // namespace rurored::shell
