// Writing the snapshot of a network of 10,000 peers as JSON (what the page receives on every
// change) straight to text, beside nlohmann's writer dumping the same value from its tree: the
// program's writer should take at most half as long.
#include "bench_support.hpp"

#include "app/daemon/build_snapshot.hpp"
#include "app/daemon/snapshot.hpp"
#include "localapi/types/decode.hpp"
#include "tests/support/snapshot_tree.hpp"

namespace rurored {
namespace {

const daemon::Snapshot& snapshot() {
  static const daemon::Snapshot built = [] {
    auto status = localapi::types::decode<localapi::types::Status>(
        bench_support::status_with_peers(10'000).dump());
    if (!status) std::abort();
    return daemon::build_snapshot("/run/vevodivo/derudarid.sock", std::move(*status), std::nullopt,
                                  false, std::nullopt, std::nullopt, {1'800'000'000, 0});
  }();
  return built;
}

void NlohmannDump(benchmark::State& state) {
  const auto tree = testing_support::snapshot_tree(snapshot());
  for (auto _ : state) {
    auto text = tree.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    benchmark::DoNotOptimize(text);
  }
}

void WriteSnapshot(benchmark::State& state) {
  if (snapshot().peers.size() != 10'000) state.SkipWithError("peers missing");
  for (auto _ : state) {
    auto text = daemon::to_json_text(snapshot());
    benchmark::DoNotOptimize(text);
  }
}

BENCHMARK(NlohmannDump)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

int run(int argc, char** argv) {
  return bench_support::run_with_ratios(argc, argv,
                                        {{"WriteSnapshot/real_time", "NlohmannDump/real_time"}});
}
}  // namespace
}  // namespace rurored

int main(int argc, char** argv) {
  return rurored::run(argc, argv);
}
