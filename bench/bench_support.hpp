#pragma once

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/test_daemon.hpp"

namespace rurored::bench_support {

// The scripted daemon every benchmark of one binary talks to, started on first use.
inline testd::TestDaemon& server() {
  static auto daemon = [] {
    auto started = testd::TestDaemon::start();
    if (!started) std::abort();
    return std::move(*started);
  }();
  return *daemon;
}

// A status record with `peers` peers, every key the daemon writes for them.
inline nlohmann::json status_with_peers(int peers) {
  nlohmann::json peer_map = nlohmann::json::object();
  for (int n = 0; n < peers; ++n) {
    char key[40];
    std::snprintf(key, sizeof key, "nodekey:%08x%08x", n * 2654435761u, n);
    peer_map[key] = {
        {"ID", "n" + std::to_string(n)},
        {"HostName", "Device-" + std::to_string(n)},
        {"DNSName", "device-" + std::to_string(n) + ".example.ts.net."},
        {"OS", n % 2 ? "linux" : "windows"},
        {"UserID", 1000 + n % 40},
        {"TailscaleIPs",
         {"100.64." + std::to_string(n / 250) + "." + std::to_string(n % 250), "fd7a::1"}},
        {"Online", n % 3 != 0},
        {"Active", false},
        {"ExitNode", false},
        {"ExitNodeOption", n % 9 == 0},
        {"Expired", false},
        {"KeyExpiry", "2027-05-01T10:00:00Z"},
        {"LastSeen", "2026-12-01T08:30:00.123456789Z"},
        {"Relay", "fra"},
        {"CurAddr", ""}};
  }
  nlohmann::json users = nlohmann::json::object();
  for (int u = 0; u < 40; ++u) {
    users[std::to_string(1000 + u)] = {{"ID", 1000 + u},
                                       {"LoginName", "user" + std::to_string(u) + "@example.com"},
                                       {"DisplayName", "User " + std::to_string(u)}};
  }
  return {{"Version", "1.2.3"},
          {"BackendState", "Running"},
          {"Self",
           {{"ID", "self"},
            {"HostName", "laptop"},
            {"DNSName", "laptop.example.ts.net."},
            {"OS", "linux"},
            {"TailscaleIPs", {"100.64.0.1"}},
            {"KeyExpiry", "2027-05-01T10:00:00Z"}}},
          {"MagicDNSSuffix", "example.ts.net"},
          {"CurrentTailnet", {{"Name", "example.com"}, {"MagicDNSSuffix", "example.ts.net"}}},
          {"Peer", std::move(peer_map)},
          {"User", std::move(users)}};
}

// One exchange on a plain blocking socket: write the request, read every byte until close.
inline std::size_t raw_exchange(const std::string& socket_path, const std::string& request,
                                std::string& buffer) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return 0;
  }
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::write(fd, request.data() + sent, request.size() - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  buffer.clear();
  char chunk[8192];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return buffer.size();
}

// Runs the registered benchmarks (five repetitions each unless told otherwise), then prints
// "ratio <name> / <baseline> = x" for each pair, from the medians, by wall and by CPU time.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
          (run.run_type == Run::RT_Iteration && run.iterations > 0 &&
           !times_.contains(run.run_name.str()))) {
        times_[run.run_name.str()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      }
    }
  }
  void print_ratio(const std::string& measured, const std::string& baseline) const {
    const auto m = times_.find(measured), b = times_.find(baseline);
    if (m == times_.end() || b == times_.end() || b->second.real <= 0 || b->second.cpu <= 0) {
      return;
    }
    // Wall time includes the test daemon's thread and the scheduler; the calling thread's CPU
    // time is the steadier view of what the measured code costs.
    std::printf("ratio %s / %s = %.3f (wall), %.3f (cpu of the calling thread)\n", measured.c_str(),
                baseline.c_str(), m->second.real / b->second.real, m->second.cpu / b->second.cpu);
  }

 private:
  struct Times {
    double real;
    double cpu;
  };
  std::map<std::string, Times> times_;
};

// How the repetitions run, unless the command line says otherwise.
struct RatioRuns {
  // Repetitions of every benchmark in one random order instead of all of one after all of the
  // other, so that a change in the machine's load between them falls on both sides alike.
  bool interleaved = false;
};

inline int run_with_ratios(int argc, char** argv,
                           const std::vector<std::pair<std::string, std::string>>& pairs,
                           RatioRuns runs = {}) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  bool given = false;
  bool order_given = false;
  for (int i = 1; i < argc; ++i) {
    given |= std::string_view(argv[i]).starts_with("--benchmark_rep");
    order_given |= std::string_view(argv[i]).starts_with("--benchmark_enable_random_interleaving");
  }
  if (!given) {
    args.push_back(repetitions.data());
    args.push_back(aggregates.data());
  }
  if (runs.interleaved && !order_given) args.push_back(interleaving.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [measured, baseline] : pairs) reporter.print_ratio(measured, baseline);
  benchmark::Shutdown();
  return 0;
}

}  // namespace rurored::bench_support
