#pragma once

#include <expected>
#include <memory>
#include <string>

#include "shell/tray/icon.hpp"

namespace rurored::shell::tray {

// The libraries tried for the indicator, in order; the first that loads is the only one used.
inline constexpr const char* INDICATOR_LIBRARIES[] = {"libayatana-appindicator3.so.1",
                                                      "libappindicator3.so.1"};

// Creates a StatusNotifierItem through libayatana-appindicator3 (or libappindicator3), loaded
// at run time. Main thread, with GTK initialised and its loop about to run. The images are
// written once as files; switching images switches paths. The host opens the menu on a left
// click; a middle click selects the options's secondary item.
[[nodiscard]] std::expected<std::unique_ptr<Icon>, std::string> create_indicator(
    IconOptions options);

}  // namespace rurored::shell::tray
