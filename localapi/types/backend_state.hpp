#pragma once

#include <string_view>

namespace rurored::localapi::types {

// The daemon's state; the numbers are the daemon's own.
enum class BackendState {
  NoState = 0,
  InUseOtherUser = 1,
  NeedsLogin = 2,
  NeedsMachineAuth = 3,
  Stopped = 4,
  Starting = 5,
  Running = 6,
};

// The state's name, exactly as the daemon spells it ("NeedsLogin").
[[nodiscard]] std::string_view to_string(BackendState state);

}  // namespace rurored::localapi::types
