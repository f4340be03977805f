#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/names.hpp"

namespace rurored::autostart::xdg {

// The entry's file name, in the user's autostart directory and in each system one.
inline const std::string ENTRY_NAME = std::string(config::IDENTIFIER) + ".desktop";
// An older user entry: honoured while it reads as on, removed on every change.
inline constexpr std::string_view LEGACY_ENTRY_NAME = "Vevodivo Rurored.desktop";

inline constexpr std::string_view HOME_NOT_SET_TEXT = "HOME is not set";
inline constexpr std::string_view NO_EXECUTABLE_TEXT = "cannot find the app executable";

// What the entries are found from: environment variables and the running program's path.
// The process supplies the real ones; tests pass their own.
struct Environment {
  // The value of a variable, none when it is not set.
  std::function<std::optional<std::string>(const char* name)> variable;
  // The running executable's path, none when it cannot be found.
  std::function<std::optional<std::filesystem::path>()> executable;

  [[nodiscard]] static Environment of_process();
};

// Where the entries are and what a written entry runs. Built afresh for every call.
struct Autostart {
  std::filesystem::path dir;                       // the user's autostart directory
  std::vector<std::filesystem::path> system_dirs;  // system autostart directories, in search order
  std::string exec;                                // the whole value after "Exec="
  // Set when `exec` could not name the program as it is (see `exec_line`): an enabled entry is
  // then refused with this text, while reading and switching off still work.
  std::optional<std::string> exec_refused;

  // From the process's environment.
  [[nodiscard]] static std::expected<Autostart, std::string> from_env();
  [[nodiscard]] static std::expected<Autostart, std::string> from_env(const Environment& env);

  // The user entry decides, then an enabled legacy entry, then the system entry. Never fails.
  [[nodiscard]] bool is_enabled() const;
  // Makes the entries say `on`: a user entry only where the system entry does not already. An
  // enabled entry that would have to be written while `exec_refused` is set is refused before
  // anything is touched.
  [[nodiscard]] std::expected<void, std::string> set(bool on) const;
  // The first system entry that is a regular file (links followed).
  [[nodiscard]] std::optional<std::filesystem::path> system_entry() const;
};

// An entry file read as on (true), off (false), or unreadable (none): missing, not a file, not
// readable or not UTF-8.
[[nodiscard]] std::optional<bool> active(const std::filesystem::path& path);
// The same rule over an entry's bytes.
[[nodiscard]] std::optional<bool> active_text(std::string_view bytes);

// The executable's path as one argument of the Exec key, quoted where needed. A path that is not
// UTF-8 is refused, as the entry is UTF-8, and so is one holding a control character: a line
// break would end the Exec line inside the entry.
[[nodiscard]] std::expected<std::string, std::string> exec_line(std::string_view path);

// The path as an entry can carry it: ill-formed UTF-8 and control characters become U+FFFD. It
// names another file when anything was replaced, so only a disabled entry, which nothing runs,
// may hold it.
[[nodiscard]] std::string carried_path(std::string_view path);

// The text of a user entry that runs `exec` and says `on`.
[[nodiscard]] std::string entry_text(std::string_view exec, bool on);

}  // namespace rurored::autostart::xdg
