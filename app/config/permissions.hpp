#pragma once

#include <span>
#include <string_view>

#include "shell/authority.hpp"

namespace rurored::config {

// One permission catalogue: a plugin's, or a family of the shell's core ("core:window").
struct Catalogue {
  std::string_view key;
  // The commands of its default set; for "core", the family sets it names instead.
  std::span<const std::string_view> default_set;
  // The commands of the catalogue outside its default set that the page is known not to get.
  std::span<const std::string_view> other_commands;
};

// The fifteen catalogues, keys in byte order.
[[nodiscard]] std::span<const Catalogue> catalogues();

// The page's one grant resolved: every command of the core default set, allowed to the packaged
// page in the window "main"; nothing denied; the application's own commands ungated.
[[nodiscard]] shell::ResolvedPermissions page_permissions();

}  // namespace rurored::config
