#include "shell/authority.hpp"

#include <algorithm>

namespace rurored::shell {
namespace {

bool any_match(const std::vector<std::string>& patterns, std::string_view text) {
  return std::ranges::any_of(patterns, [&](const auto& p) { return glob_match(p, text); });
}

bool covers(const Grant& grant, const CallOrigin& origin, std::string_view page_url) {
  const bool context =
      origin.local ? grant.local : !grant.local && glob_match(grant.remote_url, page_url);
  if (!context) return false;
  // Each window holds one webview under the window's label.
  return any_match(grant.webviews, origin.window_label) ||
         any_match(grant.windows, origin.window_label);
}

bool any_covers(const CommandGrants& table, std::string_view command, const CallOrigin& origin,
                std::string_view page_url) {
  const auto it = table.find(command);
  return it != table.end() && std::ranges::any_of(it->second, [&](const Grant& g) {
           return covers(g, origin, page_url);
         });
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
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Authority::Authority(ResolvedPermissions permissions) : permissions_(std::move(permissions)) {}

std::expected<void, std::string> Authority::check(std::string_view command,
                                                  const CallOrigin& origin,
                                                  std::string_view page_url) const {
  const auto refused = [&] {
    return std::unexpected("Command " + std::string(command) + " not allowed by ACL");
  };
  const bool gated = is_shell_command(command) || !origin.local || permissions_.app_commands_gated;
  if (!gated) return {};
  if (any_covers(permissions_.denied, command, origin, page_url)) return refused();
  if (any_covers(permissions_.allowed, command, origin, page_url)) return {};
  return refused();
}

}  // namespace rurored::shell
