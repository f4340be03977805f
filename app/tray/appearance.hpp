#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/daemon/snapshot.hpp"

namespace rurored::tray {

// The icon's images, in the order the indicator is given them.
enum class Face : std::size_t { normal = 0, badge = 1, dimmed = 2 };

// The face a snapshot calls for: attention when the user must act or the sign-in ends within a
// day, faint when not connected.
[[nodiscard]] Face face_for(const daemon::Snapshot& snapshot);

// "Vevodivo Rurored — " and the status line.
[[nodiscard]] std::string tooltip_for(const daemon::Snapshot& snapshot);

}  // namespace rurored::tray
