#pragma once

#include <expected>
#include <string>
#include <vector>

namespace rurored::updater {

// Runs `argv[0]` (an absolute path) with `argv` as its arguments, without a shell and without
// standard input, and waits for it. The exit status, or an error text when it could not run or
// died from a signal.
[[nodiscard]] std::expected<int, std::string> run_program(const std::vector<std::string>& argv);

}  // namespace rurored::updater
