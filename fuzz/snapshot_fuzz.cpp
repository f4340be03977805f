// Arbitrary status and preference bodies through the snapshot builder and the snapshot's JSON:
// whatever the daemon answers, a snapshot is built and written as valid JSON that nlohmann's
// reader reads back to the same value as the snapshot built as a tree, and every instant in it
// reads back.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "app/daemon/build_snapshot.hpp"
#include "localapi/types/decode.hpp"
#include "tests/support/snapshot_tree.hpp"

namespace rurored {
namespace {

void check_instants(const nlohmann::ordered_json& value) {
  if (value.is_array()) {
    for (const auto& element : value) check_instants(element);
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if ((key == "keyExpiry" || key == "lastSeen") && member.is_string() &&
          !localapi::types::parse_rfc3339(member.get<std::string>())) {
        std::abort();
      }
      check_instants(member);
    }
  }
}

int run_one(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool signing_in = input.ConsumeBool();
  const bool has_error = input.ConsumeBool();
  const bool has_conflict = input.ConsumeBool();
  const localapi::types::Instant now{input.ConsumeIntegralInRange<std::int64_t>(0, 253402300799),
                                     input.ConsumeIntegralInRange<std::uint32_t>(0, 999'999'999)};
  const int answer = input.ConsumeIntegralInRange(0, 3);
  const std::string prefs_body = input.ConsumeRandomLengthString(input.remaining_bytes());
  const std::string status_body = input.ConsumeRemainingBytesAsString();

  // The status as decoded, or one of the failures the engine treats apart.
  std::expected<localapi::types::Status, localapi::Error> status =
      std::unexpected(localapi::Error::timeout());
  if (answer == 0) {
    auto decoded = localapi::types::decode<localapi::types::Status>(status_body);
    if (decoded) {
      status = std::move(*decoded);
    } else {
      status = std::unexpected(localapi::Error::decode(std::move(decoded.error())));
    }
  } else if (answer == 1) {
    status = std::unexpected(
        localapi::Error::unreachable("/run/test.sock", localapi::IoError::from_errno(ENOENT)));
  } else if (answer == 2) {
    status = std::unexpected(localapi::Error::api(403, status_body));
  }
  std::optional<localapi::types::Prefs> prefs;
  if (auto decoded = localapi::types::decode<localapi::types::Prefs>(prefs_body)) {
    prefs = std::move(*decoded);
  }
  const auto snapshot = daemon::build_snapshot(
      "/run/test.sock", std::move(status), std::move(prefs), signing_in,
      has_error ? std::optional<std::string>("failed") : std::nullopt,
      has_conflict ? std::optional<std::string>("other") : std::nullopt, now);
  const std::string json = daemon::to_json_text(snapshot);
  const auto parsed = nlohmann::ordered_json::parse(json, nullptr, false);
  if (parsed.is_discarded()) std::abort();
  if (parsed != testing_support::snapshot_tree(snapshot)) std::abort();
  check_instants(parsed);
  return 0;
}

}  // namespace
}  // namespace rurored

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return rurored::run_one(data, size);
}
