// A stream of 10,000 notification lines through the watcher, beside a plain socket reading the
// same bytes, with and without nlohmann parsing each line.
#include "bench_support.hpp"

#include "localapi/client.hpp"
#include "localapi/http/request.hpp"
#include "tests/support/run_sync.hpp"
#include "tests/support/test_daemon.hpp"

namespace rurored {
namespace {

using bench_support::server;

constexpr int kLines = 10'000;

std::string stream_answer() {
  std::string body;
  for (int i = 0; i < kLines; ++i) {
    // The line feed comes from an ordinary literal, because a raw string would keep \n as two
    // characters. For i = 7 the changed peer reads {"ID":"n7","Online":true}.
    body += R"({"Version":"1.2.3","State":6,"PeersChanged":[{"ID":"n)" + std::to_string(i) +
            R"(","Online":true}],"Health":["ok"]})"
            "\n";
  }
  return testd::encode_answer(200, body, testd::Framing::chunked, {{4096}, "", {}, false});
}

// Gives the number of notifications received, or -1 when the watch could not be opened. An error
// and the end of the stream both stop the loop, so the caller notices a stream cut short by a
// count other than kLines. The client is held by reference and must outlive the coroutine.
asio::awaitable<int> follow(const localapi::Client& client) {
  auto watcher = co_await client.watch_ipn_bus(localapi::WATCH_MASK);
  int seen = 0;
  if (!watcher) co_return -1;
  for (;;) {
    auto next = co_await watcher->next();
    if (!next || !*next) break;
    ++seen;
  }
  co_return seen;
}

void Watcher(benchmark::State& state) {
  const std::string answer = stream_answer();
  const localapi::Client client(server().socket_path());
  for (auto _ : state) {
    state.PauseTiming();
    // The answer has to be in place before the exchange starts; scripting it with the clock paused
    // keeps that work out of the result.
    server().script(testd::raw("/localapi/v0/watch-ipn-bus", answer));
    state.ResumeTiming();
    if (testing_support::run_sync(follow(client)) != kLines) state.SkipWithError("lines lost");
  }
}

// The stream's bytes read on a plain socket; with `parse`, each line is then parsed by nlohmann.
void read_plainly(benchmark::State& state, bool parse) {
  const std::string answer = stream_answer();
  const std::string request =
      localapi::http::encode_request("GET", "/localapi/v0/watch-ipn-bus?mask=36870", std::nullopt);
  std::string buffer;
  for (auto _ : state) {
    state.PauseTiming();
    server().script(testd::raw("/localapi/v0/watch-ipn-bus", answer));
    state.ResumeTiming();
    benchmark::DoNotOptimize(bench_support::raw_exchange(server().socket_path(), request, buffer));
    if (!parse) continue;
    // The chunk framing is left in; lines are cut at LF and only the JSON ones parsed.
    std::size_t start = buffer.find("\r\n\r\n") + 4;
    int parsed = 0;
    while (start < buffer.size()) {
      const std::size_t end = buffer.find('\n', start);
      if (end == std::string::npos) break;
      const std::string_view line(buffer.data() + start, end - start);
      if (line.starts_with("{")) {
        // A chunk boundary can fall inside a line and leave a fragment that starts with a brace.
        // With exceptions turned off such a fragment comes back discarded and is not counted, so
        // parsed may be below kLines.
        auto value = nlohmann::json::parse(line, nullptr, false);
        parsed += value.is_discarded() ? 0 : 1;
      }
      start = end + 1;
    }
    benchmark::DoNotOptimize(parsed);
  }
}

void RawSocket(benchmark::State& state) {
  read_plainly(state, false);
}
void RawSocketAndParse(benchmark::State& state) {
  read_plainly(state, true);
}

// Waiting on a socket uses hardly any CPU time, so wall time is measured. UseRealTime also adds
// "/real_time" to the names, which the pairs in run include.
BENCHMARK(Watcher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawSocketAndParse)->Unit(benchmark::kMillisecond)->UseRealTime();

int run(int argc, char** argv) {
  return bench_support::run_with_ratios(argc, argv,
                                        {{"Watcher/real_time", "RawSocket/real_time"},
                                         {"Watcher/real_time", "RawSocketAndParse/real_time"}});
}

}  // namespace
}  // namespace rurored

int main(int argc, char** argv) {
  return rurored::run(argc, argv);
}
