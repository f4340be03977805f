#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rurored {

// The path the running program was started from, as /proc/self/exe names it; none when it cannot
// be read. A program whose file was replaced while it runs (a package upgrade renames the new
// file over it) reads there as that path with " (deleted)" added; the path without the mark is
// given, since it is where the program, now its new version, starts from.
[[nodiscard]] std::optional<std::filesystem::path> running_program_path();

// The rule on the link's text: `link` without the kernel's mark at its end, unless
// `link_names_running` says that the text as it is names the running file (a program whose name
// does end so).
[[nodiscard]] std::filesystem::path program_path_from_link(std::string_view link,
                                                           bool link_names_running);

// Reads one environment variable: none when it is not set.
using Variable = std::function<std::optional<std::string>(const char* name)>;

// The AppImage file this program runs from: APPIMAGE, when it is set and not empty and the
// running program lies inside APPDIR, where the AppImage's runtime mounted the image. Every
// program started from an AppImage inherits both variables, so in a program that was not itself
// started from one they name another application's file and mount. When the running program's
// path is unknown, APPIMAGE is taken as it is.
[[nodiscard]] std::optional<std::filesystem::path> running_appimage(
    const Variable& variable, const std::optional<std::filesystem::path>& executable);

}  // namespace rurored
