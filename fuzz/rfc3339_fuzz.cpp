// The RFC 3339 reader on arbitrary text and the writer on arbitrary instants: every instant read
// is written in a form that reads back to the same instant, and every instant the reader's range
// holds is written that way too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "localapi/types/instant.hpp"

namespace rurored {
namespace {

using localapi::types::Instant;

// The first second of year 0000 and the first of year 10000.
constexpr std::int64_t kFirst = localapi::types::days_from_civil(0, 1, 1) * 86'400;
constexpr std::int64_t kPastLast = localapi::types::days_from_civil(10000, 1, 1) * 86'400;

void must_round_trip(Instant instant) {
  const std::string text = localapi::types::format_rfc3339_utc(instant);
  const auto back = localapi::types::parse_rfc3339(text);
  if (!back || *back != instant) std::abort();
}

int run_one(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto instant = localapi::types::parse_rfc3339(text)) {
    if (instant->nanos > 999'999'999) std::abort();
    must_round_trip(*instant);
  } else {
    (void)localapi::types::message(instant.error());
  }
  FuzzedDataProvider input(data, size);
  must_round_trip({input.ConsumeIntegralInRange(kFirst, kPastLast - 1),
                   input.ConsumeIntegralInRange<std::uint32_t>(0, 999'999'999)});
  return 0;
}

}  // namespace
}  // namespace rurored

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return rurored::run_one(data, size);
}
