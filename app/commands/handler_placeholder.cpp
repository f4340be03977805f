// Stands in for the command table until it is built: every name is unknown.
#include "app/commands/handler.hpp"

namespace rurored::commands {

bool handle(shell::Desktop&, shell::Invocation&) { return false; }

}  // namespace rurored::commands
