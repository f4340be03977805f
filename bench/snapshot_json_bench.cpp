// Writing the snapshot of a network of 10,000 peers as JSON (what the page receives on every
// change), beside decoding the daemon's status answer it was built from with the strict reader:
// writing the result should cost no more than reading the input (a ratio of at most 1.0).
#include "bench_support.hpp"

#include "app/daemon/build_snapshot.hpp"
#include "app/daemon/snapshot.hpp"
#include "localapi/types/decode.hpp"

namespace rurored {
namespace {

const std::string& status_text() {
  static const std::string text = bench_support::status_with_peers(10'000).dump();
  return text;
}

void DecodeStatus(benchmark::State& state) {
  for (auto _ : state) {
    auto status = localapi::types::decode<localapi::types::Status>(status_text());
    if (!status) state.SkipWithError("status does not decode");
    benchmark::DoNotOptimize(status);
  }
}

void WriteSnapshot(benchmark::State& state) {
  auto status = localapi::types::decode<localapi::types::Status>(status_text());
  if (!status) {
    state.SkipWithError("status does not decode");
    return;
  }
  const daemon::Snapshot snapshot =
      daemon::build_snapshot("/run/vevodivo/derudarid.sock", std::move(*status), std::nullopt,
                             false, std::nullopt, std::nullopt, {1'800'000'000, 0});
  if (snapshot.peers.size() != 10'000) state.SkipWithError("peers missing");
  for (auto _ : state) {
    auto text = daemon::to_json_text(snapshot);
    benchmark::DoNotOptimize(text);
  }
}

BENCHMARK(DecodeStatus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

int run(int argc, char** argv) {
  return bench_support::run_with_ratios(argc, argv,
                                        {{"WriteSnapshot/real_time", "DecodeStatus/real_time"}});
}

}  // namespace
}  // namespace rurored

int main(int argc, char** argv) {
  return rurored::run(argc, argv);
}
