#include "app/conflict/stock_client.hpp"

#include "base/child_process.hpp"

namespace rurored::conflict {

int SpawnRunner::run(const std::vector<std::string>& argv) {
  auto ended =
      child::run(child::Request{.argv = argv, .environment = child::current_environment()});
  return ended && !ended->signalled ? ended->code : -1;
}

std::optional<std::string> Probe::stock_client_running() {
  // Held while pgrep runs: a caller arriving meanwhile waits and then shares the fresh answer.
  std::lock_guard lock(mutex_);
  if (cache_ && clock_.monotonic_now() - cache_->taken < CACHE_TTL) return cache_->result;

  const int status = runner_.run({"pgrep", "-x", std::string(STOCK_CLIENT_PROCESS)});
  // 0: a matching process exists. 1 (none), pgrep's own errors, a signal, or a pgrep that
  // could not start all mean no conflict.
  std::optional<std::string> result;
  if (status == 0) result.emplace(STOCK_CLIENT_PROCESS);
  cache_ = Entry{clock_.monotonic_now(), result};
  return result;
}

Probe& process_probe() {
  // Never destroyed: refreshes on worker threads may still probe while the process exits.
  static auto* const runner = new SpawnRunner();
  static auto* const clock = new daemon::SystemClock();
  static auto* const probe = new Probe(*runner, *clock);
  return *probe;
}

std::optional<std::string> stock_client_running() {
  return process_probe().stock_client_running();
}

}  // namespace rurored::conflict
