/*
 * Maps each daemon state to its fixed name; the views point at string literals, so they stay valid
 * for the whole run.
 */
#include "localapi/types/backend_state.hpp"

namespace rurored::localapi::types {

std::string_view to_string(BackendState state) {
  switch (state) {
    case BackendState::NoState:
      return "NoState";
    case BackendState::InUseOtherUser:
      return "InUseOtherUser";
    case BackendState::NeedsLogin:
      return "NeedsLogin";
    case BackendState::NeedsMachineAuth:
      return "NeedsMachineAuth";
    case BackendState::Stopped:
      return "Stopped";
    case BackendState::Starting:
      return "Starting";
    case BackendState::Running:
      return "Running";
  }
  // Reached only by a number outside the enumerators, such as 7 cast to BackendState.
  return "NoState";
}

}  // namespace rurored::localapi::types
