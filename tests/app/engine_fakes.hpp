#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/conflict/stock_client.hpp"
#include "app/daemon/snapshot.hpp"
#include "tests/support/recording_shell.hpp"

namespace rurored::engine_testing {

// A process runner that answers from a script and counts its runs.
class FakeRunner final : public conflict::ProcessRunner {
 public:
  int run(const std::vector<std::string>& argv) override {
    std::lock_guard lock(mutex_);
    runs.push_back(argv);
    return exit_status;
  }
  std::vector<std::vector<std::string>> runs;
  int exit_status = 1;  // no such process

 private:
  std::mutex mutex_;
};

}  // namespace rurored::engine_testing
