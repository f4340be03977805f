#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/gtk/options.hpp"

namespace rurored::app {

// Changes the shell's options before the application is built; the application passes none.
using AdjustOptions = std::function<void(shell::gtk::AppOptions&)>;

// Assembles the application from its command line (the program first) and runs it until it ends;
// the process ends here with the exit code (0 for a second launch that handed over to the running
// instance, 101 when the application context cannot be built, 1 for a fatal start-up error).
[[noreturn]] void run(std::vector<std::string> argv, const AdjustOptions& adjust = {});

}  // namespace rurored::app
