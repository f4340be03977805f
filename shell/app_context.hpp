#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/semver.hpp"
#include "shell/app_config.hpp"
#include "shell/asset_provider.hpp"
#include "shell/authority.hpp"
#include "base/rgba_image.hpp"

namespace rurored::shell {

// What the application's package says of itself.
struct PackageInfo {
  std::string name{};
  semver::Version version{};  // the version the shell reports, to the page too
  std::string authors{};
  std::string description{};
  std::string package_name{};
};

// Everything the shell is built from. Made once before the shell exists; read-only afterwards,
// so any thread may read it.
struct AppContext {
  AppConfig config;
  PackageInfo package;
  // The icon of every window that is given none of its own.
  RgbaImage default_window_icon;
  // Decides which page may call which command.
  Authority authority;
  // The packaged page the application's origin serves.
  AssetProvider assets;
};

}  // namespace rurored::shell
