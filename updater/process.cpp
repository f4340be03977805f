#include "updater/process.hpp"

#include "base/child_process.hpp"

namespace rurored::updater {

std::expected<int, std::string> run_program(const std::vector<std::string>& argv) {
  if (argv.empty() || !argv[0].starts_with('/')) {
    return std::unexpected(std::string("program path must be absolute"));
  }
  // The package tool's messages go where ours go; it may take as long as the person at the
  // password prompt does.
  auto ended = child::run(child::Request{.argv = argv,
                                         .environment = child::current_environment(),
                                         .out = child::Output::inherit,
                                         .err = child::Output::inherit});
  if (!ended) return std::unexpected(child::error_text(ended.error()));
  if (ended->signalled) {
    return std::unexpected(argv[0] + " ended by signal " + std::to_string(ended->code));
  }
  return ended->code;
}

}  // namespace rurored::updater
