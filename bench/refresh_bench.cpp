// One whole refresh against the test daemon with 10,000 peers, beside the bare status call of the
// same answer: building, sorting and comparing the snapshot should add at most half the call.
#include "bench_support.hpp"

#include <asio/io_context.hpp>

#include "app/conflict/stock_client.hpp"
#include "app/daemon/daemon.hpp"
#include "app/daemon/refresh.hpp"
#include "tests/support/run_sync.hpp"
#include "tests/support/test_daemon.hpp"

namespace rurored {
namespace {

using bench_support::server;

// The status answer, prepared once, so that neither side measures the daemon writing its JSON.
void script_status() {
  // Built on the first call, which both benchmarks make while their timer is paused, so its cost
  // stays out of the results.
  static const std::string answer = testd::encode_answer(
      200, bench_support::status_with_peers(10'000).dump(), testd::Framing::length);
  server().script(testd::raw("/localapi/v0/status", answer));
}

// A shell whose calls succeed without doing anything, so that Refresh measures the engine and not
// a desktop. It keeps only the size of the last status payload.
class QuietShell final : public daemon::Shell {
 public:
  void emit_status(std::uint64_t, std::shared_ptr<const std::string> payload) override {
    last_size = payload->size();
  }
  void rebuild_tray(std::uint64_t, const daemon::Snapshot&) override {}
  std::expected<void, std::string> show_notification(std::string_view, std::string_view) override {
    return {};
  }
  std::expected<void, std::string> open_url(std::string_view) override { return {}; }
  std::optional<std::filesystem::path> app_data_dir() const override { return std::nullopt; }
  void log_line(std::string_view) override {}
  std::size_t last_size = 0;
};

// Starts no process and reports exit code 1 for any command, which keeps process start-up out of
// the timing.
class NoProcess final : public conflict::ProcessRunner {
 public:
  int run(const std::vector<std::string>&) override { return 1; }
};

// The baseline: the client's status call alone, without the engine. The answer is scripted anew
// before each call.
void StatusCall(benchmark::State& state) {
  const localapi::Client client(server().socket_path());
  for (auto _ : state) {
    state.PauseTiming();
    script_status();
    state.ResumeTiming();
    auto status = testing_support::run_sync(client.status());
    if (!status) state.SkipWithError(status.error().text().c_str());
    benchmark::DoNotOptimize(status);
  }
}

void Refresh(benchmark::State& state) {
  // Declared before the engine, and so destroyed after it, because the engine runs on this
  // context's executor.
  asio::io_context context;
  QuietShell shell;
  daemon::SystemClock clock;
  NoProcess runner;
  conflict::Probe probe(runner, clock);
  // One engine serves all iterations, so its construction is not timed.
  daemon::Daemon engine(localapi::Client(server().socket_path()), shell, clock, probe,
                        context.get_executor());
  for (auto _ : state) {
    state.PauseTiming();
    script_status();
    state.ResumeTiming();
    auto snapshot = testing_support::run_sync(daemon::refresh(engine));
    // Guards the measurement: a refresh that failed or lost peers would look fast. The count must
    // match the one in script_status.
    if (snapshot->peers.size() != 10'000) state.SkipWithError("peers missing");
  }
}

// UseRealTime appends "/real_time" to the reported name.
BENCHMARK(StatusCall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Refresh)->Unit(benchmark::kMillisecond)->UseRealTime();

int run(int argc, char** argv) {
  // These names must match the reported ones exactly, suffix included; for an unknown name no
  // ratio is printed.
  return bench_support::run_with_ratios(argc, argv, {{"Refresh/real_time", "StatusCall/real_time"}},
                                        {.interleaved = true});
}

}  // namespace
}  // namespace rurored

int main(int argc, char** argv) {
  return rurored::run(argc, argv);
}
