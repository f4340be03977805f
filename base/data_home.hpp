#pragma once

#include <filesystem>
#include <optional>

namespace rurored {

// The user's data directory by the XDG base directory rule: `xdg_data_home` when it is an
// absolute path, else ".local/share" under `home` when that is absolute, else none (null stands
// for unset). A relative value names no directory: it is skipped rather than read from wherever
// the program was started.
[[nodiscard]] inline std::optional<std::filesystem::path> user_data_home(const char* xdg_data_home,
                                                                         const char* home) {
  if (xdg_data_home != nullptr && *xdg_data_home == '/') return xdg_data_home;
  if (home != nullptr && *home == '/') return std::filesystem::path(home) / ".local" / "share";
  return std::nullopt;
}

}  // namespace rurored
