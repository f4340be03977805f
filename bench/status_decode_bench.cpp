// Decoding a status answer of 1,000 and 10,000 peers with the strict record reader, beside
// nlohmann::json::parse of the same bytes into a generic value. Prints strict / nlohmann per size;
// the goal is at most 1.0.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_support.hpp"
#include "localapi/types/decode.hpp"

namespace rurored {
namespace {

using localapi::types::decode;
using localapi::types::Status;

// The products wrap modulo 2^32 as unsigned arithmetic does, and each is padded to 16 hex digits.
// The last group is n itself, so different peers never share a key: n = 10 ends in
// 000000000000000a.
std::string hex_key(unsigned n) {
  // The prefix takes 8 characters and the four groups 64, so with the terminator 73 of the 80
  // bytes are used.
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "nodekey:%016x%016x%016x%016x", n * 2654435761u, n * 7u,
                n * 40503u, n);
  return buffer;
}

// One peer as the daemon writes it: tab-indented, every one of the fifteen keys.
void append_peer(std::string& out, int n) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer,
                "\t\t\"%s\": {\n"
                "\t\t\t\"ID\": \"n%dCNTRL\",\n"
                "\t\t\t\"HostName\": \"device-%d\",\n"
                "\t\t\t\"DNSName\": \"device-%d.example-net.mesh.example.\",\n"
                "\t\t\t\"OS\": \"%s\",\n"
                "\t\t\t\"UserID\": %lld,\n"
                "\t\t\t\"TailscaleIPs\": "
                "[\n\t\t\t\t\"100.%d.%d.%d\",\n\t\t\t\t\"fd7a:115c:a1e0::%x\"\n\t\t\t],\n"
                "\t\t\t\"Online\": %s,\n"
                "\t\t\t\"Active\": %s,\n"
                "\t\t\t\"ExitNode\": false,\n"
                "\t\t\t\"ExitNodeOption\": %s,\n"
                "\t\t\t\"Expired\": false,\n"
                "\t\t\t\"KeyExpiry\": \"2026-%02d-%02dT%02d:%02d:%02dZ\",\n"
                "\t\t\t\"LastSeen\": \"2025-03-%02dT%02d:%02d:%02d.%09dZ\",\n"
                "\t\t\t\"Relay\": \"%s\",\n"
                "\t\t\t\"CurAddr\": \"198.51.100.%d:41641\"\n"
                "\t\t}",
                hex_key(static_cast<unsigned>(n)).c_str(), n, n, n,
                n % 3 == 0 ? "linux" : (n % 3 == 1 ? "windows" : "macOS"), 1000000000000LL + n % 50,
                64 + n % 64, (n / 256) % 256, n % 256, static_cast<unsigned>(n),  // addresses
                n % 2 ? "true" : "false", n % 5 ? "false" : "true", n % 7 == 0 ? "true" : "false",
                1 + n % 12, 1 + n % 28, n % 24, n % 60, n % 60,                   // KeyExpiry
                1 + n % 28, n % 24, n % 60, (n * 7) % 60, n * 1013 % 1000000000,  // LastSeen
                n % 2 ? "fra" : "nyc", n % 256);
  out += buffer;
}

std::string make_status(int peers) {
  std::string out =
      "{\n\t\"Version\": \"1.80.2-t1234abcd\",\n\t\"BackendState\": \"Running\",\n"
      "\t\"AuthURL\": \"\",\n\t\"TailscaleIPs\": "
      "[\n\t\t\"100.64.0.1\",\n\t\t\"fd7a:115c:a1e0::1\"\n"
      "\t],\n\t\"Self\": {\n\t\t\"ID\": \"nSELFCNTRL\",\n\t\t\"HostName\": \"this-box\",\n"
      "\t\t\"DNSName\": \"this-box.example-net.mesh.example.\",\n\t\t\"OS\": \"linux\",\n"
      "\t\t\"UserID\": 1000000000000,\n\t\t\"TailscaleIPs\": [\"100.64.0.1\"],\n"
      "\t\t\"Online\": true,\n\t\t\"KeyExpiry\": \"2026-01-01T00:00:00Z\"\n\t},\n"
      "\t\"Health\": [],\n\t\"MagicDNSSuffix\": \"example-net.mesh.example\",\n"
      "\t\"CurrentTailnet\": {\n\t\t\"Name\": \"example.com\",\n"
      "\t\t\"MagicDNSSuffix\": \"example-net.mesh.example\",\n\t\t\"MagicDNSEnabled\": true\n\t},\n"
      "\t\"Peer\": {\n";
  for (int n = 1; n <= peers; ++n) {
    append_peer(out, n);
    // JSON allows no comma after the last member, so the last peer gets a bare newline. With zero
    // peers the object stays empty and still valid.
    out += n < peers ? ",\n" : "\n";
  }
  out += "\t},\n\t\"User\": {\n";
  // append_peer adds n % 50 to the same base, so these ids, 1000000000000 to 1000000000049, cover
  // the owner of each peer. The 49 in the comma test is the last u and has to move with the loop's
  // bound.
  for (int u = 0; u < 50; ++u) {
    const std::string id = std::to_string(1000000000000LL + u);
    out += "\t\t\"" + id + "\": {\n\t\t\t\"ID\": " + id + ",\n\t\t\t\"LoginName\": \"user" +
           std::to_string(u) + "@example.com\",\n\t\t\t\"DisplayName\": \"User " +
           std::to_string(u) + "\"\n\t\t}" + (u < 49 ? ",\n" : "\n");
  }
  out += "\t},\n\t\"ExitNodeStatus\": null\n}\n";
  return out;
}

// Each size is built on first use and kept, so both benchmarks read the very same bytes. The
// returned reference stays good when another size is added, since std::map does not move its
// elements. The map has no lock: call this from one thread.
const std::string& status_body(int peers) {
  static std::map<int, std::string> bodies;
  auto [slot, inserted] = bodies.try_emplace(peers);
  if (inserted) slot->second = make_status(peers);
  return slot->second;
}

void BM_StrictStatus(benchmark::State& state) {
  const std::string& body = status_body(static_cast<int>(state.range(0)));
  // One decode runs before the clock starts, so that a body which fails, or yields another number
  // of peers, is reported as an error and not timed as a full decode.
  if (auto check = decode<Status>(body);
      !check || check->peer.size() != static_cast<std::size_t>(state.range(0))) {
    state.SkipWithError(check ? "wrong peer count" : check.error().text().c_str());
    return;
  }
  for (auto _ : state) {
    // The result is destroyed at the end of each pass, so the time includes freeing it, as it does
    // for the tree in BM_NlohmannParse.
    auto status = decode<Status>(body);
    benchmark::DoNotOptimize(status);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& body = status_body(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // By default parse throws on malformed text, so a bad body cannot pass for a quick parse.
    auto value = nlohmann::json::parse(body);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}

// Arg appends its value to the name, as in BM_StrictStatus/1000; the pairs in main are spelled the
// same way and must follow any change here.
BENCHMARK(BM_StrictStatus)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rurored

int main(int argc, char** argv) {
  return rurored::bench_support::run_with_ratios(
      argc, argv,
      {{"BM_StrictStatus/1000", "BM_NlohmannParse/1000"},
       {"BM_StrictStatus/10000", "BM_NlohmannParse/10000"}});
}
