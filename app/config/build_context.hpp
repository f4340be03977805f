#pragma once

#include <expected>
#include <string>

#include "shell/app_context.hpp"

namespace rurored::config {

// Builds the application context over `assets`: the packaged configuration, the package
// information, the default window icon, the page's permissions and the asset provider. Run once
// at start, before the shell exists; needs a large stack (start-up gives it 8 MiB).
[[nodiscard]] std::expected<shell::AppContext, std::string> build_context(
    shell::AssetProvider assets);

// The same over the packaged page.
[[nodiscard]] std::expected<shell::AppContext, std::string> build_context();

}  // namespace rurored::config
