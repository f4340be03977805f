#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/daemon/clock.hpp"

namespace rurored::conflict {

// The upstream client's daemon, whose routes and DNS would clash with ours.
inline constexpr std::string_view STOCK_CLIENT_PROCESS = "tailscaled";
// How long one answer is reused.
inline constexpr std::chrono::seconds CACHE_TTL{15};

// Runs a child program to completion.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // argv[0] is looked up on PATH. Gives the exit status, or -1 when the program could not be
  // started or was ended by a signal.
  [[nodiscard]] virtual int run(const std::vector<std::string>& argv) = 0;
};

// The child-process runner with standard input, output and error on the null device; the child
// gets our environment and no descriptor of ours.
class SpawnRunner final : public ProcessRunner {
 public:
  [[nodiscard]] int run(const std::vector<std::string>& argv) override;
};

// Is a process named exactly "tailscaled" running? Answers are kept for CACHE_TTL under a lock
// that is held while pgrep runs, so concurrent callers share one run.
class Probe {
 public:
  Probe(ProcessRunner& runner, const daemon::Clock& clock) : runner_(runner), clock_(clock) {}

  // The process name when it runs, else none. Never fails; a pgrep that cannot run means none.
  [[nodiscard]] std::optional<std::string> stock_client_running();

 private:
  struct Entry {
    daemon::Clock::Monotonic taken;
    std::optional<std::string> result;
  };

  ProcessRunner& runner_;
  const daemon::Clock& clock_;
  std::mutex mutex_;
  std::optional<Entry> cache_;
};

// The process-wide probe over pgrep and the system clocks.
[[nodiscard]] Probe& process_probe();

// process_probe().stock_client_running().
[[nodiscard]] std::optional<std::string> stock_client_running();

}  // namespace rurored::conflict
