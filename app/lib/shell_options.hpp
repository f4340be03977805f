#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/gtk/options.hpp"

namespace rurored::app {

// What the GTK shell is built from, taken from the packaged context: identity, windows, icon,
// plugin settings, the page's assets served under its policy, and the permission check. The
// context is shared with the serving and checking functions, which live as long as the shell.
[[nodiscard]] shell::gtk::AppOptions shell_options(std::shared_ptr<const shell::AppContext> context,
                                                   std::vector<std::string> argv);

}  // namespace rurored::app
