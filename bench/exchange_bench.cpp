// One exchange with the test daemon for a status answer of about 1 MB, Content-Length and chunked,
// beside a plain socket that writes the same request and reads the same bytes.
#include "bench_support.hpp"

#include "localapi/client.hpp"
#include "localapi/http/request.hpp"
#include "tests/support/run_sync.hpp"
#include "tests/support/test_daemon.hpp"

namespace {

testd::TestDaemon& server() {
  static auto daemon = [] {
    auto started = testd::TestDaemon::start();
    if (!started) std::abort();
    auto status = bench_support::status_with_peers(2300);  // about 1 MB of JSON
    (*started)->set_status(std::move(status));
    return std::move(*started);
  }();
  return *daemon;
}

void Exchange(benchmark::State& state) {
  server().set_framing(state.range(0) == 0 ? testd::Framing::length : testd::Framing::chunked);
  const localapi::Client client(server().socket_path());
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto body = testing_support::run_sync(client.call("GET", "/localapi/v0/status", std::nullopt));
    if (!body) state.SkipWithError(body.error().text().c_str());
    bytes = body ? body->size() : 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void RawSocket(benchmark::State& state) {
  server().set_framing(state.range(0) == 0 ? testd::Framing::length : testd::Framing::chunked);
  const std::string request =
      localapi::http::encode_request("GET", "/localapi/v0/status", std::nullopt);
  std::string buffer;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = bench_support::raw_exchange(server().socket_path(), request, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

BENCHMARK(Exchange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RawSocket)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench_support::run_with_ratios(argc, argv,
                                        {{"Exchange/0/real_time", "RawSocket/0/real_time"},
                                         {"Exchange/1/real_time", "RawSocket/1/real_time"}});
}
