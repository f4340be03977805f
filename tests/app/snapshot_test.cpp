/*
 * Pins the exact JSON text that to_json_text makes of a Snapshot, and what makes two snapshots
 * equal. Two tests compare the whole text with a literal, which fixes key order, spacing and
 * escaping; the others parse the text back and look at a single member. The filled snapshot is
 * built afresh on each call and serves both the text test and the equality test, so a change to it
 * must be carried into the expected literal.
 */
#include "app/daemon/snapshot.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace rurored::daemon {
namespace {

using localapi::types::Instant;

// Absent values are written as null and empty lists as [], so a reader finds every key even before
// anything is known.
TEST(SnapshotJson, InitialSnapshotHasAllFifteenKeysInOrder) {
  // Compared as text, since nlohmann::json sorts object keys by default and parsing would hide a
  // changed order.
  EXPECT_EQ(to_json_text(initial_snapshot()),
            R"({"reachable":false,"state":"unavailable","backendState":"","error":null,)"
            R"("socket":"","version":"","device":null,"networkName":"","magicDnsSuffix":"",)"
            R"("peers":[],"exitNodeId":"","settings":null,"health":[],"conflict":null,)"
            R"("unattendedSupported":false})");
}

// Sets every member the JSON shows except unattendedSupported, whose default of false the expected
// text relies on.
Snapshot full_snapshot() {
  Snapshot s;
  s.reachable = true;
  s.state = ConnState::Ruroreded;
  s.backendState = "Running";
  // A quote, a backslash, a newline and the control byte 0x01, which JSON must escape. The hex
  // escape stands last because it would swallow any hex digit after it.
  s.error = "bad \"x\"\\\n\x01";
  s.socket = "/tmp/x.sock";
  s.version = "1.2.3";
  // 1740830400 seconds after the Unix epoch is 2025-03-01T12:00:00Z; the zero nanoseconds leave
  // the fraction out.
  s.device = Device{.name = "laptop",
                    .dnsName = "laptop.net.example",
                    .ips = {"100.64.0.1", "fd7a::1"},
                    .os = "linux",
                    .keyExpiry = Instant{1740830400, 0},
                    .keyExpiryDays = 7};
  s.networkName = "net";
  s.magicDnsSuffix = "net.example";
  s.peers.push_back(Peer{.id = "p1",
                         .name = "büro",
                         .dnsName = "büro.net.example",
                         .ips = {"100.64.0.2"},
                         .os = "",
                         .online = true,
                         .exitNode = true,
                         .exitNodeOption = false,
                         .lastSeen = Instant{1740830400, 500'000'000},
                         .owner = "Ann"});
  // The opposite of p1 in each flag, with no addresses and no lastSeen, to show [] and null inside
  // a peer.
  s.peers.push_back(Peer{.id = "p2",
                         .name = "b",
                         .dnsName = "b",
                         .ips = {},
                         .os = "ios",
                         .online = false,
                         .exitNode = false,
                         .exitNodeOption = true,
                         .lastSeen = std::nullopt,
                         .owner = ""});
  s.exitNodeId = "p1";
  s.settings = Settings{.controlUrl = "https://ctl.vevodivo.net",
                        .controlUrlForeign = false,
                        .unattended = true,
                        .acceptRoutes = false,
                        .magicDns = true,
                        .wantRunning = true};
  s.health = {"h1", "h2"};
  s.conflict = "tailscaled";
  return s;
}

TEST(SnapshotJson, FullSnapshotIsCompactOrderedAndEscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(
      to_json_text(full_snapshot()),
      R"({"reachable":true,"state":"connected","backendState":"Running",)"
      R"("error":"bad \"x\"\\\n\u0001","socket":"/tmp/x.sock","version":"1.2.3",)"
      R"("device":{"name":"laptop","dnsName":"laptop.net.example","ips":["100.64.0.1","fd7a::1"],)"
      R"("os":"linux","keyExpiry":"2025-03-01T12:00:00Z","keyExpiryDays":7},)"
      R"("networkName":"net","magicDnsSuffix":"net.example","peers":[)"
      R"({"id":"p1","name":"büro","dnsName":"büro.net.example","ips":["100.64.0.2"],"os":"",)"
      R"("online":true,"exitNode":true,"exitNodeOption":false,)"
      R"("lastSeen":"2025-03-01T12:00:00.500Z","owner":"Ann"},)"
      R"({"id":"p2","name":"b","dnsName":"b","ips":[],"os":"ios","online":false,)"
      R"("exitNode":false,"exitNodeOption":true,"lastSeen":null,"owner":""}],)"
      R"("exitNodeId":"p1","settings":{"controlUrl":"https://ctl.vevodivo.net",)"
      R"("controlUrlForeign":false,"unattended":true,"acceptRoutes":false,"magicDns":true,)"
      R"("wantRunning":true},"health":["h1","h2"],"conflict":"tailscaled",)"
      R"("unattendedSupported":false})");
}

// Neither 0xff nor 0xfe can occur in UTF-8. Each becomes its own U+FFFD, so dropping the bytes or
// merging them into one mark fails.
TEST(SnapshotJson, InvalidUtf8StillGivesValidJson) {
  Snapshot s;
  s.version = "v\xff\xfe";
  const auto parsed = nlohmann::json::parse(to_json_text(s));  // throws on invalid UTF-8
  EXPECT_EQ(parsed["version"], "v\uFFFD\uFFFD");
}

// The table is written by hand: a new ConnState needs its own row to be covered here.
TEST(SnapshotJson, EveryStateHasItsText) {
  const std::pair<ConnState, std::string_view> cases[] = {
      {ConnState::Ruroreded, "connected"},          {ConnState::Starting, "starting"},
      {ConnState::SigningIn, "signing-in"},         {ConnState::NeedsLogin, "needs-login"},
      {ConnState::NeedsApproval, "needs-approval"}, {ConnState::Disconnected, "disconnected"},
      {ConnState::Unavailable, "unavailable"},
  };
  for (const auto& [state, text] : cases) {
    Snapshot s;
    s.state = state;
    EXPECT_EQ(nlohmann::json::parse(to_json_text(s))["state"], text);
  }
}

struct FractionCase {
  std::string name;
  std::uint32_t nanos;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const FractionCase& row, std::ostream* os) {
  *os << row.name;
}

class SnapshotFraction : public ::testing::TestWithParam<FractionCase> {};

TEST_P(SnapshotFraction, KeyExpiryUsesTheFewestDigitsThatHoldTheFraction) {
  const FractionCase& c = GetParam();
  SCOPED_TRACE(c.name);
  Snapshot s;
  // The optional must hold a Device before the next line reaches through it.
  s.device = Device{};
  // The second is the same for each row, so only the fraction can change the text.
  s.device->keyExpiry = Instant{1740830400, c.nanos};
  EXPECT_EQ(nlohmann::json::parse(to_json_text(s))["device"]["keyExpiry"], c.expected);
}

const FractionCase kFractionCases[] = {
    // Half a second: three digits.
    {"Millis", 500'000'000, "2025-03-01T12:00:00.500Z"},
    // 250 microseconds: six digits, leading zeros kept.
    {"Micros", 250'000, "2025-03-01T12:00:00.000250Z"},
    // A full second: no decimal point at all.
    {"Whole", 0, "2025-03-01T12:00:00Z"},
    // One nanosecond: all nine digits.
    {"Nanos", 1, "2025-03-01T12:00:00.000000001Z"},
};

INSTANTIATE_TEST_SUITE_P(Table, SnapshotFraction, ::testing::ValuesIn(kFractionCases),
                         [](const auto& row) { return row.param.name; });

TEST(SnapshotEquality, PeerOrderAndErrorCount) {
  const Snapshot a = full_snapshot();
  EXPECT_EQ(a, full_snapshot());

  Snapshot reordered = a;
  // The same two peers in another order make a different snapshot.
  std::swap(reordered.peers[0], reordered.peers[1]);
  EXPECT_NE(a, reordered);

  Snapshot other_error = a;
  other_error.error.reset();
  EXPECT_NE(a, other_error);

  Snapshot other_instant = a;
  // One nanosecond is enough to differ: 500'000'000 becomes 500'000'001. It has to be the first
  // peer, as the second has no lastSeen to change.
  other_instant.peers[0].lastSeen->nanos += 1;
  EXPECT_NE(a, other_instant);
}

}  // namespace
}  // namespace rurored::daemon
