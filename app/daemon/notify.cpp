/*
 * Cuts a notification's title and body to the length limit, escapes the body alone for markup, and
 * logs a failure from the shell instead of returning it.
 */
#include "app/daemon/notify.hpp"

#include "app/daemon/texts.hpp"
#include "base/utf8.hpp"

namespace rurored::daemon {

void notify(Daemon& daemon, std::string_view title, std::string_view body) {
  // Cutting before escaping keeps an entity from being split; the escaped body may then exceed the
  // limit.
  auto shown = daemon.shell().show_notification(
      utf8::shortened(title, NOTIFICATION_TEXT_LIMIT),
      escape_markup(utf8::shortened(body, NOTIFICATION_TEXT_LIMIT)));
  if (!shown) daemon.shell().log_line(fill(NOTIFICATION_LINE_TEMPLATE, shown.error()));
}

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace rurored::daemon
