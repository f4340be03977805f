#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rurored::autostart::xdg {

// An operating-system failure as the user sees it: "{message} (os error {number})".
[[nodiscard]] std::string os_error_text(int number);

// The whole content of a regular file (links followed), none when it cannot be read. Never
// blocks on a FIFO or a device.
[[nodiscard]] std::optional<std::string> read_regular_file(const std::filesystem::path& path);

// Writes `content` to a temporary file beside `path`, flushes it to disk and renames it over
// `path`, so a crash or a full disk leaves the old file or the new one, never a cut one. The
// temporary file is gone afterwards, whatever happened. A link is followed to its file.
[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& link,
                                                            std::string_view content);

// Removes a file; one that is not there is fine.
[[nodiscard]] std::expected<void, std::string> remove_file(const std::filesystem::path& path);

}  // namespace rurored::autostart::xdg
