/*
 * Decides from two grant tables whether a page's command call may proceed. A local page's call to
 * a command without the "plugin:" prefix passes with no lookup. For the rest the denied table is
 * consulted before the allowed one, and a command that neither covers is refused.
 */
#include "shell/authority.hpp"

#include <algorithm>

namespace rurored::shell {
namespace {

bool any_match(const std::vector<std::string>& patterns, std::string_view text) {
  return std::ranges::any_of(patterns, [&](const auto& p) { return glob_match(p, text); });
}

bool covers(const Grant& grant, const Caller& caller) {
  // A non-local caller stops here, so even its plain-named commands end in refusal.
  if (!caller.local || !grant.local) return false;
  // Each window holds one webview under the window's label.
  return any_match(grant.webviews, caller.window) || any_match(grant.windows, caller.window);
}

bool any_covers(const CommandGrants& table, std::string_view command, const Caller& caller) {
  const auto it = table.find(command);
  return it != table.end() &&
         std::ranges::any_of(it->second, [&](const Grant& g) { return covers(g, caller); });
}

}  // namespace

bool is_shell_command(std::string_view command) {
  return command.starts_with("plugin:");
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point for the last "*".
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last "*" takes one more character and matching resumes after it: for
      // "a*bc" on "abbc" it first takes nothing, then "b".
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so no pattern may be left: "ab?" fails on "ab".
  return p == pattern.size();
}

Authority::Authority(ResolvedPermissions permissions) : permissions_(std::move(permissions)) {}

std::expected<void, std::string> Authority::check(std::string_view command,
                                                  const Caller& caller) const {
  const auto refused = [&] {
    return std::unexpected("Command " + std::string(command) + " not allowed by ACL");
  };
  const bool gated = is_shell_command(command) || !caller.local;
  if (!gated) return {};
  // Denials are looked up first, so one wins over a grant covering the same caller.
  if (any_covers(permissions_.denied, command, caller)) return refused();
  if (any_covers(permissions_.allowed, command, caller)) return {};
  return refused();
}

}  // namespace rurored::shell
