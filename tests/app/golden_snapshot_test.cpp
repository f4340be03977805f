// The snapshot JSON as the page receives it, one file per state in tests/golden/snapshots. The
// page's tests read the same files, so a change on either side fails the other's tests.
// RURORED_UPDATE_GOLDEN=1 rewrites the files (and removes those of states no longer listed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/daemon/snapshot.hpp"

namespace rurored::daemon {
namespace {

namespace fs = std::filesystem;
using localapi::types::Instant;

// Rooted at RURORED_SOURCE_DIR rather than at the working directory, so a run from anywhere
// compares with, and an update rewrites, the same files.
const fs::path kFolder = fs::path(RURORED_SOURCE_DIR) / "tests" / "golden" / "snapshots";

// The name is both the file's stem and the gtest parameter name ("escapes" gives escapes.json and
// MatchesItsFile/escapes), so it must be unique and hold just letters, digits and underscores.
struct GoldenCase {
  const char* name;
  Snapshot snapshot;
};

void PrintTo(const GoldenCase& row, std::ostream* os) {
  *os << row.name;
}

// Expiry and days go in as passed, with no clock to relate them, so a caller has to give a pair
// that fits.
Device laptop(std::optional<Instant> key_expiry = std::nullopt,
              std::optional<std::int64_t> days = std::nullopt) {
  return Device{.name = "laptop",
                .dnsName = "laptop.corp.vevodivo.net",
                .ips = {"100.64.0.1", "fd7a:115c:a1e0::1"},
                .os = "linux",
                .keyExpiry = key_expiry,
                .keyExpiryDays = days};
}

Settings default_server(bool want_running) {
  return Settings{.controlUrl = "https://ctl.vevodivo.net",
                  .controlUrlForeign = false,
                  .unattended = false,
                  .acceptRoutes = false,
                  .magicDns = true,
                  .wantRunning = want_running};
}

// Takes both states because nothing here derives one from the other. The cases of a reachable
// daemon start from this and then change what sets them apart.
Snapshot reached(ConnState state, std::string backend_state) {
  Snapshot s;
  s.reachable = true;
  s.state = state;
  s.backendState = std::move(backend_state);
  s.socket = "/run/vevodivo/derudarid.sock";
  s.version = "1.80.2-t1234abcd";
  s.device = laptop();
  s.networkName = "corp.example";
  s.magicDnsSuffix = "corp.vevodivo.net";
  s.settings = default_server(true);
  return s;
}

// Instant holds seconds and nanoseconds: both times fall in the second 2026-01-01T00:00:00Z, one
// 250 microseconds in and one half a second in, so fractions of different precision are pinned.
// The last peer pins how empty texts and an empty address list are written.
const std::vector<Peer> kPeers = {
    {.id = "nA1",
     .name = "build-box",
     .dnsName = "build-box.corp.vevodivo.net",
     .ips = {"100.64.0.7"},
     .os = "linux",
     .online = true,
     .exitNode = true,
     .exitNodeOption = true,
     .lastSeen = std::nullopt,
     .owner = "Ann Example"},
    {.id = "nB2",
     .name = "büro-phone",
     .dnsName = "büro-phone.corp.vevodivo.net",
     .ips = {"100.64.0.9", "fd7a:115c:a1e0::9"},
     .os = "iOS",
     .online = false,
     .exitNode = false,
     .exitNodeOption = false,
     .lastSeen = Instant{1'767'225'600, 250'000},
     .owner = "bob@example.com"},
    {.id = "nC3",
     .name = "printer",
     .dnsName = "",
     .ips = {},
     .os = "",
     .online = false,
     .exitNode = false,
     .exitNodeOption = false,
     .lastSeen = Instant{1'767'225'600, 500'000'000},
     .owner = ""},
};

// Called for the parameterized tests and again by the folder test, so the rows must come out the
// same each time: nothing here may depend on the time or the machine.
std::vector<GoldenCase> cases() {
  std::vector<GoldenCase> out;
  // Before the first refresh.
  out.push_back({.name = "initial", .snapshot = initial_snapshot()});
  {
    // Sets just the error and the socket; the rest stays at Snapshot's defaults, which this
    // state's file therefore pins too.
    Snapshot s;
    s.error =
        "Vevodivo Networking service not reachable at /run/vevodivo/derudarid.sock: No such file "
        "or directory (os error 2)";
    s.socket = "/run/vevodivo/derudarid.sock";
    out.push_back({.name = "unavailable", .snapshot = s});
  }
  out.push_back({.name = "starting", .snapshot = reached(ConnState::Starting, "Starting")});
  {
    Snapshot s = reached(ConnState::NeedsLogin, "NeedsLogin");
    s.device.reset();
    out.push_back({.name = "needs_login", .snapshot = s});
    // The same snapshot with another state: during a sign-in backendState still reads NeedsLogin.
    s.state = ConnState::SigningIn;
    out.push_back({.name = "signing_in", .snapshot = s});
  }
  out.push_back({.name = "needs_approval",
                 .snapshot = reached(ConnState::NeedsApproval, "NeedsMachineAuth")});
  {
    // Everything filled: peers in display order, an exit node, a key that expires soon, health.
    Snapshot s = reached(ConnState::Ruroreded, "Running");
    // The expiry is 2026-01-02T00:00:00Z; the 2 is not computed from it.
    s.device = laptop(Instant{1'767'312'000, 0}, 2);
    s.peers = kPeers;
    // Must be the id of the peer in kPeers whose exitNode is true, or the two would contradict
    // each other.
    s.exitNodeId = "nA1";
    s.settings->acceptRoutes = true;
    s.health = {"DNS is not working", "Some peers are unreachable"};
    out.push_back({.name = "connected", .snapshot = s});
  }
  {
    Snapshot s = reached(ConnState::Disconnected, "Stopped");
    // reached() fills in wantRunning as true, which would not fit a stopped backend.
    s.settings = default_server(false);
    s.conflict = "tailscaled";
    s.error =
        "tailscaled is running on this computer. Quit it (and remove it from login items) before "
        "connecting Vevodivo Networking: both would route the same 100.64.0.0/10 addresses and "
        "DNS.";
    out.push_back({.name = "disconnected_conflict", .snapshot = s});
  }
  {
    Snapshot s = reached(ConnState::NeedsLogin, "NeedsLogin");
    s.settings->controlUrl = "https://other.example/";
    s.settings->controlUrlForeign = true;
    out.push_back({.name = "foreign_control_url", .snapshot = s});
  }
  {
    // Texts the writer must escape or replace: quotes, a backslash, controls, bad UTF-8.
    Snapshot s = reached(ConnState::Ruroreded, "Running");
    s.error = "disk \"full\" at C:\\temp\n\ttry again\x01";
    // The hex escape ends after ff because t is not a hex digit. The byte 0xFF never occurs in
    // valid UTF-8.
    s.device->name = "lap\xfftop";
    s.health = {"<b>not markup</b> & more"};
    out.push_back({.name = "escapes", .snapshot = s});
  }
  return out;
}

// A file that cannot be opened reads as an empty string, so callers check for existence first.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Exactly "1" turns updating on; an empty value, "0" or "true" still compares.
bool updating() {
  const char* update = std::getenv("RURORED_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

class GoldenSnapshot : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenSnapshot, MatchesItsFile) {
  const auto path = kFolder / (std::string(GetParam().name) + ".json");
  const std::string written = to_json_text(GetParam().snapshot) + "\n";
  if (updating()) {
    fs::create_directories(kFolder);
    // The temporary stream closes at the end of this statement, so the comparison below reads the
    // complete new file. When updating, that comparison checks the write and not the old contents.
    std::ofstream(path, std::ios::binary) << written;
  }
  // Stops here, because a missing file would otherwise show up as a difference from empty text.
  ASSERT_TRUE(fs::exists(path)) << path << " is missing; run with RURORED_UPDATE_GOLDEN=1";
  EXPECT_EQ(read_file(path), written) << "run with RURORED_UPDATE_GOLDEN=1 to accept the change";
}

INSTANTIATE_TEST_SUITE_P(Snapshots, GoldenSnapshot, ::testing::ValuesIn(cases()),
                         [](const auto& row) { return std::string(row.param.name); });

// Every file in the folder is a state of the table: the page is tested on nothing stale.
TEST(GoldenSnapshots, TheFolderHoldsExactlyTheTable) {
  std::set<std::string> listed;
  for (const auto& row : cases()) listed.insert(std::string(row.name) + ".json");
  std::set<std::string> present;
  // Throws if the folder does not exist, which gtest reports as a failure of this test.
  for (const auto& entry : fs::directory_iterator(kFolder)) {
    const auto name = entry.path().filename().string();
    if (updating() && !listed.contains(name)) {
      fs::remove(entry.path());
    } else {
      present.insert(name);
    }
  }
  // When updating, the table's own tests write its files.
  if (!updating()) {
    // Comparing whole sets catches both a leftover file and a row without one.
    EXPECT_EQ(present, listed);
  }
}

}  // namespace
}  // namespace rurored::daemon
