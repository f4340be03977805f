#pragma once

#include <string_view>

namespace rurored {

// Whether `url` is a web address: "http://" or "https://" followed by a host (not empty, no
// slash first, no space anywhere).
[[nodiscard]] constexpr bool is_web_url(std::string_view url) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (url.starts_with(scheme)) {
      const auto rest = url.substr(scheme.size());
      return !rest.empty() && rest.front() != '/' && rest.find(' ') == std::string_view::npos;
    }
  }
  return false;
}

}  // namespace rurored
