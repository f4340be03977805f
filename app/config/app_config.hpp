#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "app/config/names.hpp"
#include "shell/app_config.hpp"
#include "shell/app_context.hpp"

namespace rurored::config {

using AppConfig = shell::AppConfig;

// The origin the shell's command channel answers under, beside the "ipc:" scheme.
inline constexpr std::string_view IPC_ORIGIN = "http://ipc.localhost";
// The release manifest the updater reads.
inline constexpr std::string_view UPDATE_ENDPOINT =
    "https://dl.vevodivo.net/vevodivo-rurored/latest.json";

// The packaged configuration: identity, the window "main", the page's policies, the plugin
// settings ("updater") and the build-only settings. Built on first use; read-only afterwards.
[[nodiscard]] const AppConfig& packaged();

// Builds the configuration afresh; fails only on a constant that does not parse.
[[nodiscard]] std::expected<AppConfig, std::string> make_config();

// The package information: name, version (parsed), authors, description, package name.
[[nodiscard]] std::expected<shell::PackageInfo, std::string> make_package_info();

// The version text the program is built with (the project's VERSION file).
[[nodiscard]] std::string_view version_text();

// The updater public key the program is built with: base64 of a minisign public-key file.
[[nodiscard]] std::string_view updater_pubkey();

}  // namespace rurored::config
