// Arbitrary bytes as an autostart entry and as an executable path. Reading an entry never fails
// badly; a quoted path always reads back, through the key file's escapes and the Exec key's
// quoting, as one Exec line naming that same path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/autostart/xdg.hpp"
#include "base/utf8.hpp"

namespace {

namespace xdg = rurored::autostart::xdg;
namespace utf8 = rurored::utf8;

void check(bool holds) {
  if (!holds) std::abort();
}

// A key file value as a reader sees it: \s \n \t \r \\ are escapes.
std::optional<std::string> unescape_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

// The first argument of an Exec value and the rest after it, with "%%" read as '%'; none when
// the quoting is broken or a lone '%' would start a field code.
std::optional<std::pair<std::string, std::string>> first_argument(std::string_view exec) {
  std::string raw;
  std::size_t i = 0;
  if (!exec.empty() && exec[0] == '"') {
    for (i = 1;; ++i) {
      if (i == exec.size()) return std::nullopt;
      const char c = exec[i];
      if (c == '"') break;
      if (c == '\\') {
        if (++i == exec.size()) return std::nullopt;
        const char escaped = exec[i];
        if (escaped != '"' && escaped != '`' && escaped != '$' && escaped != '\\') {
          return std::nullopt;
        }
        raw += escaped;
      } else {
        if (c == '`' || c == '$') return std::nullopt;  // must be escaped inside quotes
        raw += c;
      }
    }
    ++i;
  } else {
    while (i < exec.size() && exec[i] != ' ') raw += exec[i++];
  }
  std::string argument;
  for (std::size_t k = 0; k < raw.size(); ++k) {
    if (raw[k] != '%') {
      argument += raw[k];
      continue;
    }
    if (k + 1 == raw.size() || raw[k + 1] != '%') return std::nullopt;
    argument += '%';
    ++k;
  }
  return std::pair{argument, std::string(exec.substr(i))};
}

void check_exec(std::string_view path) {
  const auto line = xdg::exec_line(path);
  if (!line) return;
  const std::string exec = *line + " --hidden";
  check(utf8::is_valid(exec));
  check(exec.find_first_of("\n\r") == std::string::npos);

  // One Exec line, and the entry still reads as the state it was written with.
  for (const bool on : {true, false}) {
    const std::string entry = xdg::entry_text(exec, on);
    check(xdg::active_text(entry) == on);
    std::size_t exec_lines = 0;
    for (std::size_t at = 0; (at = entry.find("\nExec=", at)) != std::string::npos; ++at) {
      ++exec_lines;
    }
    check(exec_lines == 1);
  }

  const auto value = unescape_value(exec);
  check(value.has_value());
  const auto parsed = first_argument(*value);
  check(parsed.has_value());
  check(parsed->first == path);
  check(parsed->second == " --hidden");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto state = xdg::active_text(bytes);
  check(state.has_value() == utf8::is_valid(bytes));
  check_exec(bytes);
  return 0;
}
