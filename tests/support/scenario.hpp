#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tests/support/daemon_state.hpp"
#include "tests/support/test_daemon.hpp"

namespace rurored::testd {

// A scenario file for the stand-alone daemon:
//   {"status": {...}, "prefs": {...}, "loginUrl": "https://...",
//    "selfKeyExpiresInHours": 80,
//    "failures": {"/localapi/v0/prefs": {"status": 500, "error": "..."}}}
// Every member is optional; an absent record keeps the daemon's current one.
// selfKeyExpiresInHours sets the KeyExpiry of the status's Self that many hours after the
// scenario is applied (negative: already expired), so that a file keeps meaning "expires soon".
struct Scenario {
  std::optional<nlohmann::json> status;
  std::optional<nlohmann::json> prefs;
  std::string login_url;
  std::optional<std::int64_t> self_key_expires_in_hours;
  std::map<std::string, Failure> failures;
};

[[nodiscard]] std::expected<Scenario, std::string> parse_scenario(std::string_view text);
[[nodiscard]] std::expected<Scenario, std::string> read_scenario(const std::string& file);

// Puts the scenario in place at `now`: records it holds, its login URL, its key expiry (when the
// status has a Self), and exactly its failures.
void apply(const Scenario& scenario, TestDaemon& daemon,
           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace rurored::testd
