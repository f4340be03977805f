#pragma once

#include <string_view>

namespace rurored::commands {

// The legal notice the About tab shows: eleven ASCII lines, each ended by a line feed.
inline constexpr std::string_view NOTICE_TEXT =
    "Vevodivo Rurored\n"
    "Copyright (c) 2026 Vevodivo, https://vevodivo.net\n"
    "\n"
    "This product includes the networking core vevodivo-core, kept in its own directory: a\n"
    "modified fork of an open-source WireGuard-based mesh networking client, licensed under the\n"
    "BSD 3-Clause License. The core's LICENSE and NOTICE files keep the upstream project's own\n"
    "notices and attribution unchanged; see them for the full terms.\n"
    "\n"
    "WireGuard is a registered trademark of Jason A. Donenfeld.\n"
    "\n"
    "Built with GTK and WebKitGTK (LGPL-2.1-or-later) and React (MIT).\n";

}  // namespace rurored::commands
