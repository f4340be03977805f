#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace rurored::shell::gtk {

// A desktop notification through the freedesktop notification service on the session bus, with
// the program's icon and its desktop entry's id (the file name without ".desktop"), both named by
// `desktop_id`, so the desktop shows and groups it as the program's. The body is in the service's
// markup; a service that reads none is sent the text it stands for. Waits for the service (two
// calls, at most five seconds each): never call it on the main thread.
[[nodiscard]] std::expected<void, std::string> send_notification(std::string_view app_name,
                                                                 std::string_view desktop_id,
                                                                 std::string_view title,
                                                                 std::string_view body_markup);

// Opens a URI with the desktop's default handler; from any thread.
[[nodiscard]] std::expected<void, std::string> open_uri(std::string_view uri);

// Puts text on the clipboard and hands it to the clipboard manager, so it outlives the process.
// Main thread only.
[[nodiscard]] std::expected<void, std::string> set_clipboard_text(std::string_view text);

}  // namespace rurored::shell::gtk
