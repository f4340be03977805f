#pragma once

namespace rurored::app {

// Assembles the application and runs it until it ends; the process ends here with the exit code
// (0 for a second launch that handed over to the running instance, 101 when the application
// context cannot be built, 1 for a fatal start-up error).
[[noreturn]] void run(int argc, char** argv);

}  // namespace rurored::app
