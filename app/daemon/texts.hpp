#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rurored::daemon {

// ---- Control servers ------------------------------------------------------------------------

// The maker's control server.
inline constexpr std::string_view DEFAULT_CONTROL_URL = "https://ctl.vevodivo.net";
// The upstream client's public control servers, which the daemon may keep as its default.
inline constexpr std::string_view UPSTREAM_CONTROL_URLS[] = {
    "https://login.tailscale.com",
    "https://controlplane.tailscale.com",
};

// ---- Messages in the snapshot ---------------------------------------------------------------

// Shown for an answer with HTTP status 403. "$USER" is meant literally.
inline constexpr std::string_view PERMISSION_TEXT =
    "You don't have permission to change Vevodivo Networking on this computer. Ask an "
    "administrator to run: sudo vevodivo set --operator=$USER";
inline constexpr std::string_view IN_USE_TEXT =
    "Vevodivo Networking is in use by another user on this computer.";
// {} = the conflicting process name.
inline constexpr std::string_view CONFLICT_MESSAGE_TEMPLATE =
    "{} is running on this computer. Quit it (and remove it from login items) before connecting "
    "Vevodivo Networking: both would route the same 100.64.0.0/10 addresses and DNS.";

// ---- Notices (title, body) ------------------------------------------------------------------

inline constexpr std::string_view SIGN_IN_EXPIRED_TITLE = "Vevodivo Networking sign-in expired";
inline constexpr std::string_view SIGN_IN_EXPIRED_BODY =
    "This device is no longer connected. Choose \"Sign in with Vevodivo SSO\u2026\" in the "
    "Vevodivo menu to reconnect.";

inline constexpr std::string_view CONFLICT_STOPPED_TITLE = "Vevodivo Networking disconnected";
// Body: the conflict message.
inline constexpr std::string_view CONFLICT_STOP_FAILED_TITLE = "Vevodivo Networking conflict";
// {} = the conflict message, {} = the user text of the failure.
inline constexpr std::string_view CONFLICT_STOP_FAILED_BODY_TEMPLATE = "{} ({})";

inline constexpr std::string_view SIGNED_IN_TITLE = "Signed in to Vevodivo Networking";
inline constexpr std::string_view SIGNED_IN_BODY = "This device is now connected.";

// {} = the when-text.
inline constexpr std::string_view KEY_EXPIRY_TITLE_TEMPLATE =
    "Vevodivo Networking sign-in expires {}";
// {} = the device name.
inline constexpr std::string_view KEY_EXPIRY_BODY_TEMPLATE =
    "Sign in again to keep {} connected: choose \"Re-authenticate\u2026\" in the Vevodivo menu or "
    "the Vevodivo Rurored window.";
inline constexpr std::string_view KEY_EXPIRY_WHEN_TOMORROW = "tomorrow";
// {} = the days left, 2 to 14.
inline constexpr std::string_view KEY_EXPIRY_WHEN_DAYS_TEMPLATE = "in {} days";

// ---- Sign-in --------------------------------------------------------------------------------

// Callers recognise the foreign-server refusal by this leading code.
inline constexpr std::string_view FOREIGN_CONTROL_URL_CODE = "foreign-control-url";
// {} = the code, {} = the daemon's control URL as stored, {} = DEFAULT_CONTROL_URL.
inline constexpr std::string_view FOREIGN_CONTROL_URL_TEMPLATE =
    "{}: This device is set to use the coordination server {}, not Vevodivo Networking ({}). "
    "Open Vevodivo Rurored and choose \"Switch to Vevodivo Networking\" to sign in.";
// {} = the URL opener's failure.
inline constexpr std::string_view OPEN_SIGN_IN_PAGE_FAILED_TEMPLATE =
    "Could not open the sign-in page: {}";
// Answer of the sign-in when the daemon's preferences are JSON but not an object.
inline constexpr std::string_view PREFS_NOT_AN_OBJECT_TEXT =
    "could not decode response from Vevodivo Networking service: preferences are not a JSON "
    "object";

// ---- Standard-error lines -------------------------------------------------------------------

inline constexpr std::string_view IGNORING_NON_WEB_LOGIN_URL_LINE = "ignoring non-web login URL";
inline constexpr std::string_view WATCH_IPN_BUS_LINE_TEMPLATE = "watch-ipn-bus: {}";
inline constexpr std::string_view NOTIFICATION_LINE_TEMPLATE = "notification: {}";

// ---- Names ----------------------------------------------------------------------------------

inline constexpr std::string_view STATUS_CHANGED_EVENT = "status-changed";
inline constexpr std::string_view SOCKET_ENV_VAR = "VEVODIVO_SOCKET";
inline constexpr std::string_view KEY_EXPIRY_FILE_NAME = "key-expiry.json";
// A record is some sixty bytes; anything larger than this is not one.
inline constexpr std::size_t KEY_EXPIRY_MAX_BYTES = 4096;
// The name of the expected form in the key-expiry record reader's (never shown) error.
inline constexpr std::string_view EXPIRY_RECORD_FORM = "struct ExpiryRecord";

// ---- Numbers --------------------------------------------------------------------------------

// Key-expiry notices start this many days before the expiry.
inline constexpr std::int64_t EXPIRY_WARN_DAYS = 14;

// Longest wait of the refresh loop for a wake, and its pause after every wait.
inline constexpr std::chrono::seconds REFRESH_MAX_WAIT{60};
inline constexpr std::chrono::milliseconds REFRESH_PAUSE{250};
// Re-subscription delay of the stream watcher: first value (also after a success), doubling cap.
inline constexpr std::chrono::seconds WATCH_BACKOFF_FIRST{1};
inline constexpr std::chrono::seconds WATCH_BACKOFF_MAX{10};
// A sign-in attempt older than this is over.
inline constexpr std::chrono::seconds LOGIN_ATTEMPT_MAX_AGE{600};
// The login-URL poller: at most this many looks, each after this pause.
inline constexpr int LOGIN_POLL_ITERATIONS = 20;
inline constexpr std::chrono::seconds LOGIN_POLL_INTERVAL{1};

// ---- Filling templates ----------------------------------------------------------------------

namespace detail {
inline std::string fill_arg(std::string_view text) {
  return std::string(text);
}
inline std::string fill_arg(std::integral auto number) {
  return std::to_string(number);
}
}  // namespace detail

// Replaces each "{}" of `pattern` in turn with the next argument (a text or an integer).
// Placeholders without an argument stay as they are; extra arguments are ignored.
template <class... Args>
[[nodiscard]] std::string fill(std::string_view pattern, const Args&... args) {
  const std::string texts[] = {std::string(), detail::fill_arg(args)...};
  std::string out;
  out.reserve(pattern.size());
  std::size_t next = 1;
  while (true) {
    const std::size_t at = pattern.find("{}");
    if (at == std::string_view::npos || next == std::size(texts)) break;
    out.append(pattern.substr(0, at));
    out.append(texts[next++]);
    pattern.remove_prefix(at + 2);
  }
  out.append(pattern);
  return out;
}

// ---- Addresses ------------------------------------------------------------------------------

// The maker's administration console, opened from the page and from the tray.
inline constexpr std::string_view ADMIN_CONSOLE_URL = "https://vevodivo.net/admin";

}  // namespace rurored::daemon
