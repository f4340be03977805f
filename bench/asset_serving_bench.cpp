// Serving the packaged page: every request decompresses its file, as the page stays compressed in
// the program. Beside it, copying the same decompressed bytes: what a cache of them would cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "app/config/app_config.hpp"
#include "assets/page_assets.hpp"
#include "shell/asset_serving.hpp"

namespace {

const rurored::shell::AssetProvider& assets() {
  static const rurored::shell::AssetProvider provider(rurored::assets::page_tables());
  return provider;
}

// The key of the page's script (its name carries a content hash) or the document.
std::string key(std::int64_t which) {
  if (which == 0) return "/index.html";
  for (const auto& a : assets().list()) {
    if (a.key.ends_with(".js")) return std::string(a.key);
  }
  return "/index.html";
}

void BM_Serve(benchmark::State& state) {
  const auto request = key(state.range(0));
  const auto& policy = rurored::config::packaged().security.csp;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto answer = rurored::shell::serve_asset(assets(), request, policy);
    bytes = answer.body.size();
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_CopyDecompressed(benchmark::State& state) {
  const auto body = assets().get(key(state.range(0))).value_or("");
  for (auto _ : state) {
    std::string copy = body;
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}

// 0: the document (policy applied), 1: the script.
BENCHMARK(BM_Serve)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyDecompressed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Keeps the time per iteration of every run so that the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        seconds_[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_ratios() const {
    for (const char* which : {"0", "1"}) {
      const auto serve = seconds_.find(std::string("BM_Serve/") + which);
      const auto copy = seconds_.find(std::string("BM_CopyDecompressed/") + which);
      if (serve == seconds_.end() || copy == seconds_.end()) continue;
      std::printf("ratio serve/copy, %s: %.1f\n", *which == '0' ? "document" : "script",
                  serve->second / copy->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
