// Arbitrary bytes through every record decode. Nothing may crash, hang or leak, whatever the
// input; a generic value that decodes must also be one that nlohmann's own parser accepts with the
// same meaning, and the status decode that takes the body over must give exactly what the copying
// one gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "localapi/types/decode.hpp"

namespace rurored {
namespace {

using namespace localapi::types;

template <class T>
void decode_and_describe(std::string_view bytes) {
  const auto result = decode<T>(bytes);
  if (!result) {
    // Every failure carries a message and a position inside the input.
    const JsonError& error = result.error();
    if (error.message.empty() || error.line == 0 || error.column > bytes.size()) std::abort();
    (void)error.text();
  }
}

void check_generic(std::string_view bytes) {
  const auto ours = decode<nlohmann::json>(bytes);
  if (!ours) return;
  const auto theirs = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (theirs.is_discarded() || theirs != *ours) std::abort();
}

void check_taking(std::string_view bytes) {
  const auto copied = decode<Status>(bytes);
  const auto taken = decode_status_taking(std::string(bytes), bytes.size() % 3);
  if (copied.has_value() != taken.has_value()) std::abort();
  if (copied ? !(*copied == *taken) : !(copied.error() == taken.error())) std::abort();
}

int run_one(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  decode_and_describe<Status>(bytes);
  decode_and_describe<Notify>(bytes);
  decode_and_describe<Prefs>(bytes);
  decode_and_describe<ErrorJson>(bytes);
  decode_and_describe<nlohmann::json>(bytes);
  check_generic(bytes);
  check_taking(bytes);
  if (const auto status = decode<Status>(bytes)) {
    for (const auto& peer : status->peer) {
      (void)peer.short_name();
      (void)peer.magic_dns_name();
      if (peer.last_seen) (void)format_rfc3339_utc(*peer.last_seen);
    }
  }
  return 0;
}

}  // namespace
}  // namespace rurored

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return rurored::run_one(data, size);
}
