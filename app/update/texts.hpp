#pragma once

#include <string>
#include <string_view>

#include "app/config/names.hpp"

namespace rurored::update {

// Desktop notifications: titles and bodies (a notice without a title of its own has the product's
// name).
inline constexpr std::string_view NOT_CONFIGURED_BODY =
    "Automatic updates are not set up in this build.";
inline constexpr std::string_view CHECK_FAILED_TITLE = "Could not check for updates";
inline const std::string UP_TO_DATE_TITLE = std::string(config::PRODUCT_NAME) + " is up to date";
inline constexpr std::string_view AVAILABLE_BODY =
    "Choose \"Install update\u2026\" in the Vevodivo menu.";
inline constexpr std::string_view INSTALL_FAILED_TITLE = "Could not install the update";

// "Vevodivo Rurored {} is available" with the version found.
[[nodiscard]] inline std::string available_title(std::string_view version) {
  return std::string(config::PRODUCT_NAME) + " " + std::string(version) + " is available";
}

// Lines on standard error.
inline constexpr std::string_view UPDATES_OFF_LINE =
    "updater: no public key configured; automatic updates are off";
inline constexpr std::string_view CHECK_FAILED_PREFIX = "update check: ";
inline constexpr std::string_view RESTART_FAILED_PREFIX = "update restart: ";

}  // namespace rurored::update
