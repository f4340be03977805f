#include <cstdlib>
#include <system_error>

#include "app/autostart/entry_file.hpp"
#include "app/autostart/xdg.hpp"
#include "base/running_program.hpp"

namespace rurored::autostart::xdg {

namespace {

constexpr std::string_view DEFAULT_CONFIG_DIRS = "/etc/xdg";

std::optional<std::string> non_empty(const Environment& env, const char* name) {
  auto value = env.variable(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// A search path: the pieces between the colons. Only an absolute piece names a directory (the
// XDG base directory rule): an empty or relative one is skipped rather than read from wherever
// the program was started.
std::vector<std::filesystem::path> search_path(std::string_view list) {
  std::vector<std::filesystem::path> dirs;
  while (true) {
    const auto colon = list.find(':');
    const auto piece = list.substr(0, colon);
    if (piece.starts_with('/')) dirs.push_back(std::filesystem::path(piece) / "autostart");
    if (colon == std::string_view::npos) return dirs;
    list.remove_prefix(colon + 1);
  }
}

}  // namespace

Environment Environment::of_process() {
  return {
      .variable = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      .executable = running_program_path,
  };
}

std::expected<Autostart, std::string> Autostart::from_env() {
  return from_env(Environment::of_process());
}

std::expected<Autostart, std::string> Autostart::from_env(const Environment& env) {
  std::filesystem::path base;
  if (auto config_home = non_empty(env, "XDG_CONFIG_HOME")) {
    base = *config_home;
  } else if (auto home = non_empty(env, "HOME")) {
    base = std::filesystem::path(*home) / ".config";
  } else {
    return std::unexpected(std::string(HOME_NOT_SET_TEXT));
  }

  Autostart entries;
  entries.dir = base / "autostart";
  const auto config_dirs = non_empty(env, "XDG_CONFIG_DIRS");
  entries.system_dirs = search_path(config_dirs ? *config_dirs : DEFAULT_CONFIG_DIRS);

  // An AppImage is started by its file: the program inside it lies in a mount of the moment.
  std::optional<std::filesystem::path> executable = env.executable();
  if (auto appimage = running_appimage(env.variable, executable)) executable = std::move(appimage);
  if (!executable) return std::unexpected(std::string(NO_EXECUTABLE_TEXT));
  // Only an enabled entry must run this very program; reading the entries and switching them off
  // do not depend on the path.
  auto exec = exec_line(executable->native());
  if (!exec) {
    entries.exec_refused = std::move(exec.error());
    exec = exec_line(carried_path(executable->native()));
  }
  entries.exec = std::move(*exec) + " --hidden";
  return entries;
}

std::optional<bool> active(const std::filesystem::path& path) {
  const auto content = read_regular_file(path);
  if (!content) return std::nullopt;
  return active_text(*content);
}

std::optional<std::filesystem::path> Autostart::system_entry() const {
  for (const auto& system_dir : system_dirs) {
    auto path = system_dir / ENTRY_NAME;
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return path;
  }
  return std::nullopt;
}

bool Autostart::is_enabled() const {
  if (auto user = active(dir / ENTRY_NAME)) return *user;
  if (active(dir / LEGACY_ENTRY_NAME) == true) return true;
  const auto system = system_entry();
  return system && active(*system) == true;
}

std::expected<void, std::string> Autostart::set(bool on) const {
  // A user entry only where the system entry does not already say what is wanted.
  const auto system = system_entry();
  const std::optional<bool> system_on = system ? active(*system) : std::nullopt;
  const bool needed = system_on ? *system_on != on : on;
  if (needed && on && exec_refused) return std::unexpected(*exec_refused);

  if (auto removed = remove_file(dir / LEGACY_ENTRY_NAME); !removed) return removed;
  if (!needed) return remove_file(dir / ENTRY_NAME);

  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return std::unexpected(os_error_text(error.value()));
  return replace_file(dir / ENTRY_NAME, entry_text(exec, on));
}

}  // namespace rurored::autostart::xdg
