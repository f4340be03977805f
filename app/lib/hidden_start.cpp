/*
 * Stops at the first argument equal to the flag; an empty list gives false.
 */
#include "app/lib/hidden_start.hpp"

#include <algorithm>

namespace rurored::app {

bool is_hidden_start(std::span<const std::string> args) {
  return std::ranges::any_of(args, [](const std::string& arg) { return arg == HIDDEN_FLAG; });
}

}  // namespace rurored::app
