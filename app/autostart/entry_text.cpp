// The pure rules of an autostart entry: how it reads as on or off, how the Exec value is quoted,
// and what a written entry holds.
#include <algorithm>

#include "app/autostart/xdg.hpp"
#include "base/utf8.hpp"

namespace rurored::autostart::xdg {

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

bool is_bare(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '.' || c == '_' || c == '-' || c == '+';
}

// C0 controls, DEL and C1 controls: none of them belongs in one line of an entry.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool holds_control(std::string_view text) {
  while (!text.empty()) {
    const auto step = utf8::next(text);
    if (step.valid && is_control(step.code_point)) return true;
    text.remove_prefix(step.length);
  }
  return false;
}

}  // namespace

std::optional<bool> active_text(std::string_view bytes) {
  if (!utf8::is_valid(bytes)) return std::nullopt;
  while (true) {
    const auto end = bytes.find('\n');
    const auto line = utf8::trim(bytes.substr(0, end));
    if (equals_ignoring_ascii_case(line, "X-GNOME-Autostart-enabled=false") ||
        equals_ignoring_ascii_case(line, "Hidden=true")) {
      return false;
    }
    if (end == std::string_view::npos) return true;
    bytes.remove_prefix(end + 1);
  }
}

// The Desktop Entry quoting of the Exec key: reserved characters inside double quotes, '"', '`',
// '$' and '\' escaped by a backslash, every backslash doubled once more for the key file's own
// escaping, and '%' doubled so that it never starts a field code.
std::expected<std::string, std::string> exec_line(std::string_view path) {
  // A desktop entry is UTF-8; a path changed to fit would name another program.
  if (!utf8::is_valid(path)) {
    return std::unexpected(
        "cannot start at login: the app's path is not valid UTF-8, which an autostart entry "
        "cannot carry");
  }
  if (holds_control(path)) {
    return std::unexpected(
        "cannot start at login: the app's path holds a control character, which an autostart "
        "entry cannot carry");
  }
  if (std::all_of(path.begin(), path.end(), is_bare)) return std::string(path);
  std::string out = "\"";
  for (const char c : path) {
    switch (c) {
      case '"':
      case '$':
      case '`':
        out += "\\\\";
        out += c;
        break;
      case '\\':
        out += "\\\\\\\\";
        break;
      case '%':
        out += "%%";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

std::string carried_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  while (!path.empty()) {
    const auto step = utf8::next(path);
    if (!step.valid || is_control(step.code_point)) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(path.substr(0, step.length));
    }
    path.remove_prefix(step.length);
  }
  return out;
}

std::string entry_text(std::string_view exec, bool on) {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=";
  text += config::PRODUCT_NAME;
  text += "\nComment=Vevodivo Networking tray app\n";
  text += "Exec=";
  text += exec;
  text += "\nIcon=";
  text += config::IDENTIFIER;
  text +=
      "\n"
      "Terminal=false\n"
      "NoDisplay=true\n";
  text += on ? "X-GNOME-Autostart-enabled=true\n" : "X-GNOME-Autostart-enabled=false\n";
  text += "X-GNOME-Autostart-Delay=3\n";
  if (!on) text += "Hidden=true\n";
  return text;
}

}  // namespace rurored::autostart::xdg
