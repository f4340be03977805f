// One exchange with the test daemon for a status answer of about 1 MB, Content-Length and chunked,
// beside a plain socket that writes the same request and reads the same bytes.
#include "bench_support.hpp"

#include "localapi/client.hpp"
#include "localapi/http/request.hpp"
#include "tests/support/run_sync.hpp"
#include "tests/support/test_daemon.hpp"

namespace rurored {
namespace {

using bench_support::server;

// The whole answer, prepared once, so both sides measure reading it and not the daemon writing
// its JSON: a status of about 1 MB, with Content-Length (0) or in chunks of 16 KiB (1).
const std::string& answer(std::int64_t framing) {
  static const std::string body = bench_support::status_with_peers(2300).dump();
  static const std::string length = testd::encode_answer(200, body, testd::Framing::length);
  static const std::string chunked =
      testd::encode_answer(200, body, testd::Framing::chunked,
                           {std::vector<std::size_t>(body.size() / 16384, 16384), "", {}, false});
  return framing == 0 ? length : chunked;
}

void Exchange(benchmark::State& state) {
  const localapi::Client client(server().socket_path());
  // One reactor for every call, as the engine keeps one: its set-up is not the exchange's cost.
  asio::io_context context;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    server().script(testd::raw("/localapi/v0/status", answer(state.range(0))));
    state.ResumeTiming();
    auto body =
        testing_support::run_sync(context, client.call("GET", "/localapi/v0/status", std::nullopt));
    if (!body) state.SkipWithError(body.error().text().c_str());
    bytes = body ? body->size() : 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void RawSocket(benchmark::State& state) {
  const std::string request =
      localapi::http::encode_request("GET", "/localapi/v0/status", std::nullopt);
  std::string buffer;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    server().script(testd::raw("/localapi/v0/status", answer(state.range(0))));
    state.ResumeTiming();
    bytes = bench_support::raw_exchange(server().socket_path(), request, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

BENCHMARK(Exchange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RawSocket)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

int run(int argc, char** argv) {
  // Load on a shared machine drifts over seconds, more than the exchange differs from its
  // baseline: many short repetitions of every case in random order put each side under the same
  // drift, so their medians compare. Flags given on the command line come later and win.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string repetitions = "--benchmark_repetitions=30";
  std::string min_time = "--benchmark_min_time=0.1";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1,
              {interleave.data(), repetitions.data(), min_time.data(), aggregates.data()});
  return bench_support::run_with_ratios(static_cast<int>(args.size()), args.data(),
                                        {{"Exchange/0/real_time", "RawSocket/0/real_time"},
                                         {"Exchange/1/real_time", "RawSocket/1/real_time"}});
}

}  // namespace
}  // namespace rurored

int main(int argc, char** argv) {
  return rurored::run(argc, argv);
}
