// Serving the packaged page: every request decompresses its file, as the page stays compressed in
// the program. Beside it, copying the same decompressed bytes: what a cache of them would cost.
#include <benchmark/benchmark.h>

#include <string>

#include "app/config/app_config.hpp"
#include "assets/page_assets.hpp"
#include "bench_support.hpp"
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

}  // namespace

int main(int argc, char** argv) {
  return rurored::bench_support::run_with_ratios(
      argc, argv,
      {{"BM_Serve/0", "BM_CopyDecompressed/0"}, {"BM_Serve/1", "BM_CopyDecompressed/1"}});
}
