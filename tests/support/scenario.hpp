#pragma once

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
//    "failures": {"/localapi/v0/prefs": {"status": 500, "error": "..."}}}
// Every member is optional; an absent record keeps the daemon's current one.
struct Scenario {
  std::optional<nlohmann::json> status;
  std::optional<nlohmann::json> prefs;
  std::string login_url;
  std::map<std::string, Failure> failures;
};

[[nodiscard]] std::expected<Scenario, std::string> parse_scenario(std::string_view text);
[[nodiscard]] std::expected<Scenario, std::string> read_scenario(const std::string& file);

// Puts the scenario in place: records it holds, its login URL, and exactly its failures.
void apply(const Scenario& scenario, TestDaemon& daemon);

}  // namespace rurored::testd
