// Arbitrary bytes as the body of the notification stream, in every framing, read in pieces whose
// sizes the input chooses, and compared with the same body read in one piece. A body that ends
// cleanly gives the same notifications however it is split. A broken one may differ only where
// an error ends one of the runs: the last piece of a chunk is held back until the line after it
// has been read, so where the reads fall decides how much comes out before a framing error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "localapi/ipn_bus_watcher.hpp"
#include "tests/localapi/memory_transport.hpp"
#include "tests/support/run_sync.hpp"

namespace rurored {
namespace {

using localapi::http::BodyKind;
using Item = std::variant<localapi::types::Notify, std::string>;  // a notification or an error

asio::awaitable<std::vector<Item>> follow(std::vector<std::string> pieces, BodyKind kind,
                                          std::uint64_t length, bool ready) {
  testing_support::MemoryTransport::Log log;
  localapi::IpnBusWatcher watcher(
      localapi::http::Body(kind, length,
                           std::make_unique<localapi::http::BufferedReader>(
                               std::make_unique<testing_support::MemoryTransport>(
                                   std::move(pieces), log, std::nullopt, ready))));
  std::vector<Item> items;
  for (;;) {
    auto next = co_await watcher.next();
    if (!next) {
      items.emplace_back(next.error().text());
      co_return items;
    }
    if (!*next) co_return items;
    items.emplace_back(std::move(**next));
  }
}

bool is_error(const Item& item) {
  return std::holds_alternative<std::string>(item);
}

// Equal up to the first difference, and that difference is an error that ended a run.
bool consistent(const std::vector<Item>& a, const std::vector<Item>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return is_error(a[i]) || is_error(b[i]);
  }
  if (a.size() == b.size()) return true;
  const auto& shorter = a.size() < b.size() ? a : b;
  return !shorter.empty() && is_error(shorter.back());
}

void print(const char* title, const std::vector<Item>& items) {
  std::fprintf(stderr, "%s:\n", title);
  for (const Item& item : items) {
    if (const auto* error = std::get_if<std::string>(&item)) {
      std::fprintf(stderr, "  error %s\n", error->c_str());
    } else {
      std::fprintf(stderr, "  notification %s\n", std::get<0>(item).version.c_str());
    }
  }
}

int run_one(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  constexpr BodyKind kinds[] = {BodyKind::UntilClose, BodyKind::Chunked, BodyKind::Length};
  const BodyKind kind = kinds[input.ConsumeIntegralInRange<std::size_t>(0, 2)];
  const bool ready = input.ConsumeBool();  // bytes found ready on every other read
  std::vector<std::string> pieces;
  std::string whole;
  while (input.remaining_bytes() > 0) {
    // Mostly short pieces, now and then one past the reader's buffer.
    const std::size_t step = input.ConsumeBool() ? input.ConsumeIntegralInRange(1, 16)
                                                 : input.ConsumeIntegralInRange(1, 9000);
    pieces.push_back(input.ConsumeBytesAsString(step));
    whole += pieces.back();
  }
  // A length body announces exactly the bytes sent; the other framings start at no count.
  const std::uint64_t length = kind == BodyKind::Length ? whole.size() : 0;
  const auto split = testing_support::run_sync(follow(pieces, kind, length, ready));
  const auto joined = testing_support::run_sync(follow({whole}, kind, length, false));
  if (!consistent(split, joined)) {
    std::fprintf(stderr, "framing %d, ready %d, pieces of", static_cast<int>(kind), ready);
    for (const auto& piece : pieces) std::fprintf(stderr, " %zu", piece.size());
    std::fprintf(stderr, "\n");
    print("in the input's pieces", split);
    print("in one piece", joined);
    std::abort();
  }
  return 0;
}

}  // namespace
}  // namespace rurored

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return rurored::run_one(data, size);
}
