#include "app/daemon/build_snapshot.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/daemon/texts.hpp"

namespace rurored::daemon {
namespace {

using localapi::Error;
using localapi::types::BackendState;
using localapi::types::Instant;
using localapi::types::PeerStatus;
using localapi::types::Prefs;
using localapi::types::Status;
using localapi::types::UserProfile;

constexpr Instant kNow{1'700'000'000, 0};

Snapshot build(std::expected<Status, Error> status, std::optional<Prefs> prefs = std::nullopt,
               bool signing_in = false, std::optional<std::string> error = std::nullopt,
               Instant now = kNow) {
  return build_snapshot("/run/x.sock", std::move(status), std::move(prefs), signing_in,
                        std::move(error), std::optional<std::string>("tailscaled"), now);
}

Status running() {
  Status s;
  s.backend_state = BackendState::Running;
  return s;
}

PeerStatus peer(std::string id, std::string name, bool online) {
  PeerStatus p;
  p.id = std::move(id);
  p.host_name = std::move(name);
  p.online = online;
  return p;
}

std::vector<std::string> ids(const Snapshot& s) {
  std::vector<std::string> out;
  for (const auto& p : s.peers) out.push_back(p.id);
  return out;
}

// ---- A failed status call -------------------------------------------------------------------

struct FailureCase {
  std::string name;
  Error error;
  bool reachable;
  std::string shown;
};

void PrintTo(const FailureCase& row, std::ostream* os) {
  *os << row.name;
}

class BuildSnapshotFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BuildSnapshotFailure, ShowsOnlyTheFailure) {
  const FailureCase& c = GetParam();
  SCOPED_TRACE(c.name);
  Prefs prefs;
  prefs.control_url = "https://example.com";
  const Snapshot s = build(std::unexpected(c.error), prefs, true, "stored action error");
  EXPECT_EQ(s.reachable, c.reachable);
  EXPECT_EQ(s.state, ConnState::Unavailable);
  EXPECT_EQ(s.error, c.shown);
  EXPECT_FALSE(s.settings);  // even though the preferences were read
  EXPECT_FALSE(s.device);
  EXPECT_EQ(s.backendState, "");
  EXPECT_EQ(s.socket, "/run/x.sock");
  EXPECT_EQ(s.conflict, "tailscaled");
}

const FailureCase kFailureCases[] = {
    // A missing daemon is the one failure that counts as unreachable.
    {"Unreachable", Error::unreachable("/run/x.sock", localapi::IoError::from_errno(ENOENT)), false,
     Error::unreachable("/run/x.sock", localapi::IoError::from_errno(ENOENT)).text()},
    // A slow daemon is there, just misbehaving.
    {"Timeout", Error::timeout(), true, Error::timeout().text()},
    // 403 becomes the permission advice, not the API error text.
    {"Forbidden", Error::api(403, "denied"), true, std::string(PERMISSION_TEXT)},
    // Other statuses keep their own text.
    {"ServerError", Error::api(500, "boom"), true, Error::api(500, "boom").text()},
};

INSTANTIATE_TEST_SUITE_P(Table, BuildSnapshotFailure, ::testing::ValuesIn(kFailureCases),
                         [](const auto& row) { return row.param.name; });

TEST(ErrText, OnlyStatus403BecomesThePermissionText) {
  EXPECT_EQ(err_text(Error::api(403, "x")), PERMISSION_TEXT);
  EXPECT_EQ(err_text(Error::api(404, "x")), Error::api(404, "x").text());
  EXPECT_EQ(err_text(Error::malformed("403")), Error::malformed("403").text());
}

// ---- State by the daemon's state ------------------------------------------------------------

struct StateCase {
  std::string name;
  BackendState backend;
  bool signing_in;
  ConnState state;
  std::optional<std::string> error;
};

void PrintTo(const StateCase& row, std::ostream* os) {
  *os << row.name;
}

class BuildSnapshotState : public ::testing::TestWithParam<StateCase> {};

TEST_P(BuildSnapshotState, FollowsBackendStateAndSignIn) {
  const StateCase& c = GetParam();
  SCOPED_TRACE(c.name);
  Status status;
  status.backend_state = c.backend;
  const Snapshot s = build(status, std::nullopt, c.signing_in, "stored");
  EXPECT_TRUE(s.reachable);
  EXPECT_EQ(s.state, c.state);
  EXPECT_EQ(s.error, c.error);
  EXPECT_EQ(s.backendState, localapi::types::to_string(c.backend));
}

const StateCase kStateCases[] = {
    {"NoState", BackendState::NoState, false, ConnState::Starting, "stored"},
    // Another user's daemon: only the in-use text, the stored error is hidden.
    {"InUseOtherUser", BackendState::InUseOtherUser, false, ConnState::Disconnected,
     std::string(IN_USE_TEXT)},
    // A sign-in of ours turns needs-login into signing-in...
    {"NeedsLoginSigningIn", BackendState::NeedsLogin, true, ConnState::SigningIn, "stored"},
    {"NeedsLogin", BackendState::NeedsLogin, false, ConnState::NeedsLogin, "stored"},
    // ...and changes no other state.
    {"NeedsMachineAuthSigningIn", BackendState::NeedsMachineAuth, true, ConnState::NeedsApproval,
     "stored"},
    {"Stopped", BackendState::Stopped, false, ConnState::Disconnected, "stored"},
    {"Starting", BackendState::Starting, false, ConnState::Starting, "stored"},
    {"RunningSigningIn", BackendState::Running, true, ConnState::Ruroreded, "stored"},
};

INSTANTIATE_TEST_SUITE_P(Table, BuildSnapshotState, ::testing::ValuesIn(kStateCases),
                         [](const auto& row) { return row.param.name; });

// ---- Control URL ----------------------------------------------------------------------------

struct UrlCase {
  std::string name;
  std::string url;
  bool is_default;
};

void PrintTo(const UrlCase& row, std::ostream* os) {
  *os << row.name;
}

class DefaultControlUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(DefaultControlUrl, Decides) {
  const UrlCase& c = GetParam();
  SCOPED_TRACE(c.name);
  EXPECT_EQ(is_default_control_url(c.url), c.is_default);
}

const UrlCase kUrlCases[] = {
    // Nothing stored means the daemon's built-in default.
    {"Empty", "", true},
    {"WhiteSpaceOnly", " \t\n", true},
    {"SlashesOnly", "///", true},
    {"Exact", "https://ctl.vevodivo.net", true},
    // Trimmed, trailing slashes dropped, ASCII lower-cased.
    {"UpperCaseSlashesSpaces", "  HTTPS://CTL.VEVODIVO.NET///  ", true},
    // Unicode white space (no-break space, ideographic space) is trimmed too.
    {"UnicodeWhiteSpace", "\u00A0https://ctl.vevodivo.net\u3000", true},
    {"UpstreamLogin", "https://login.tailscale.com", true},
    {"UpstreamControlplane", "https://controlplane.tailscale.com/", true},
    // Anything more than scheme and host is another server.
    {"Port", "https://ctl.vevodivo.net:443", false},
    {"Path", "https://ctl.vevodivo.net/x", false},
    {"OtherScheme", "http://ctl.vevodivo.net", false},
    {"OtherHost", "https://headscale.example.com", false},
    // White space uncovered by removing slashes stays, so this is not the default.
    {"SpaceBeforeSlash", "https://ctl.vevodivo.net /", false},
    // Only ASCII letters are lower-cased: a Kelvin sign is not a k.
    {"NonAsciiLetter", "https://\u212Aontrol.example", false},
};

INSTANTIATE_TEST_SUITE_P(Table, DefaultControlUrl, ::testing::ValuesIn(kUrlCases),
                         [](const auto& row) { return row.param.name; });

TEST(BuildSnapshot, SettingsFollowThePreferences) {
  Prefs prefs;
  prefs.control_url = "/";
  prefs.force_daemon = true;
  prefs.route_all = false;
  prefs.corp_dns = true;
  prefs.want_running = false;
  const Snapshot s = build(running(), prefs);
  ASSERT_TRUE(s.settings);
  // "/" is not empty but still the default server.
  EXPECT_EQ(*s.settings, (Settings{"/", false, true, false, true, false}));

  prefs.control_url = "https://example.com";
  EXPECT_TRUE(build(running(), prefs).settings->controlUrlForeign);
}

// ---- This device ----------------------------------------------------------------------------

struct ExpiryCase {
  std::string name;
  std::optional<Instant> expiry;
  std::optional<std::int64_t> days;
};

void PrintTo(const ExpiryCase& row, std::ostream* os) {
  *os << row.name;
}

class BuildSnapshotExpiry : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(BuildSnapshotExpiry, CountsStartedDays) {
  const ExpiryCase& c = GetParam();
  SCOPED_TRACE(c.name);
  Status status = running();
  status.self = PeerStatus{};
  status.self->key_expiry = c.expiry;
  const Snapshot s =
      build(status, std::nullopt, false, std::nullopt, Instant{kNow.unix_seconds, 300'000'000});
  ASSERT_TRUE(s.device);
  EXPECT_EQ(s.device->keyExpiry, c.expiry);
  EXPECT_EQ(s.device->keyExpiryDays, c.days);
}

constexpr std::int64_t T = kNow.unix_seconds;  // now is T + 0.3 s

const ExpiryCase kExpiryCases[] = {
    // Less than a second left truncates to zero seconds: no day.
    {"HalfSecondAhead", Instant{T, 800'000'000}, 0},
    {"OneSecondAhead", Instant{T + 1, 300'000'000}, 1},
    // A fraction short of the next whole second must not count it.
    {"JustUnderTwoSeconds", Instant{T + 2, 200'000'000}, 1},
    {"ExactlyOneDay", Instant{T + 86400, 300'000'000}, 1},
    {"OneDayAndOneSecond", Instant{T + 86401, 300'000'000}, 2},
    // Half a second ago truncates to zero too, never negative.
    {"HalfSecondAgo", Instant{T - 1, 800'000'000}, 0},
    {"LongAgo", Instant{T - 86400 * 30, 0}, 0},
    // Year 9999: no overflow.
    {"FarFuture", Instant{253402300799, 0}, (253402300799 - T - 1 + 86399) / 86400},
    // The start of the range: the difference must not wrap around to the future.
    {"Int64Min", Instant{std::numeric_limits<std::int64_t>::min(), 0}, 0},
    {"None", std::nullopt, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, BuildSnapshotExpiry, ::testing::ValuesIn(kExpiryCases),
                         [](const auto& row) { return row.param.name; });

TEST(BuildSnapshot, DeviceAddressesFallBackToTheStatus) {
  Status status = running();
  status.ips = {"100.64.0.9", "fd7a::9"};
  status.self = PeerStatus{};
  status.self->dns_name = "laptop.net.example.";
  status.self->os = "linux";
  EXPECT_EQ(build(status).device, (Device{.name = "laptop",
                                          .dnsName = "laptop.net.example",
                                          .ips = {"100.64.0.9", "fd7a::9"},
                                          .os = "linux",
                                          .keyExpiry = std::nullopt,
                                          .keyExpiryDays = std::nullopt}));

  status.self->ips = {"100.64.0.1"};
  EXPECT_EQ(build(status).device->ips, std::vector<std::string>{"100.64.0.1"});

  status.self.reset();
  EXPECT_FALSE(build(status).device);
}

// ---- Exit node ------------------------------------------------------------------------------

struct ExitNodeCase {
  std::string name;
  std::optional<std::string> prefs_id;   // none: no preferences
  std::optional<std::string> status_id;  // none: no ExitNodeStatus
  std::string expected;
};

void PrintTo(const ExitNodeCase& row, std::ostream* os) {
  *os << row.name;
}

class BuildSnapshotExitNode : public ::testing::TestWithParam<ExitNodeCase> {};

TEST_P(BuildSnapshotExitNode, PrefersThePreference) {
  const ExitNodeCase& c = GetParam();
  SCOPED_TRACE(c.name);
  Status status = running();
  if (c.status_id) status.exit_node_status.emplace().id = *c.status_id;
  std::optional<Prefs> prefs;
  if (c.prefs_id) prefs.emplace().exit_node_id = *c.prefs_id;
  EXPECT_EQ(build(status, prefs).exitNodeId, c.expected);
}

const ExitNodeCase kExitNodeCases[] = {
    // An empty preference falls through to the status.
    {"EmptyPrefsUsesStatus", "", "n1", "n1"},
    {"PrefsWins", "p1", "n1", "p1"},
    // No preferences at all: the status alone.
    {"NoPrefsUsesStatus", std::nullopt, "n1", "n1"},
    {"StatusEmptyId", std::nullopt, "", ""},
    {"Neither", std::nullopt, std::nullopt, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, BuildSnapshotExitNode, ::testing::ValuesIn(kExitNodeCases),
                         [](const auto& row) { return row.param.name; });

TEST(BuildSnapshot, NetworkNameAndSuffix) {
  Status status = running();
  EXPECT_EQ(build(status).networkName, "");
  status.current_tailnet = localapi::types::NetworkStatus{"net", "tailnet.example", true};
  EXPECT_EQ(build(status).networkName, "net");
  EXPECT_EQ(build(status).magicDnsSuffix, "tailnet.example");
  status.magic_dns_suffix = "own.example";
  EXPECT_EQ(build(status).magicDnsSuffix, "own.example");
}

// ---- Peers ----------------------------------------------------------------------------------

TEST(BuildSnapshotPeers, OnlineFirstThenLowerCasedNameThenId) {
  Status status = running();
  status.peer.push_back(peer("z", "beta", true));
  status.peer.push_back(peer("c", "Alpha", false));
  status.peer.push_back(peer("b", "alpha", false));
  status.peer.push_back(peer("a", "ALPHA", false));
  const Snapshot s = build(status);
  // Equal lower-cased names fall back to the id.
  EXPECT_EQ(ids(s), (std::vector<std::string>{"z", "a", "b", "c"}));
  EXPECT_EQ(s.peers[1].name, "ALPHA");
}

struct OrderCase {
  std::string name;
  std::vector<std::tuple<std::string, std::string, bool>> peers;  // id, host name, online
  std::vector<std::string> ids;                                   // in display order
};

void PrintTo(const OrderCase& row, std::ostream* os) {
  *os << row.name;
}

class BuildSnapshotOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(BuildSnapshotOrder, PutsPeersInOrder) {
  const OrderCase& c = GetParam();
  SCOPED_TRACE(c.name);
  Status status = running();
  for (const auto& [id, name, online] : c.peers) status.peer.push_back(peer(id, name, online));
  EXPECT_EQ(ids(build(status)), c.ids);
}

const OrderCase kOrderCases[] = {
    {.name = "OnlineBeatsName",
     .peers = {{"abe", "abe", false}, {"zed", "Zed", true}},
     .ids = {"zed", "abe"}},
    // A proper prefix comes first; é sorts after every ASCII letter.
    {.name = "ProperPrefixFirstAndBytesAfterAscii",
     .peers = {{"1", "\u00E9clair", false}, {"2", "alpha", false}, {"3", "Al", false}},
     .ids = {"3", "2", "1"}},
    // "ΑΣ" lowers to "ας" (final sigma, CF 82), which sorts before "ασ" (CF 83); a plain
    // per-character mapping would make them equal and let the id decide the other way.
    {.name = "FinalSigmaDecidesTheOrder",
     .peers = {{"a", "\u03B1\u03C3", false}, {"b", "\u0391\u03A3", false}},
     .ids = {"b", "a"}},
    // The first sixteen bytes decide most comparisons; names that share them are told apart by
    // the rest, and a name that ends there comes first.
    {.name = "NamesBeyondSixteenBytesCompareWhole",
     .peers = {{"1", "Sixteen-bytes-ab-z", false},
               {"2", "sixteen-bytes-ab-a", false},
               {"3", "sixteen-bytes-ab", false},
               {"4", "sixteen-bytes-aa-zz", false}},
     .ids = {"4", "3", "2", "1"}},
};

INSTANTIATE_TEST_SUITE_P(Table, BuildSnapshotOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& row) { return row.param.name; });

TEST(BuildSnapshotPeers, ManyPeersComeWholeInOrder) {
  // Enough peers in a scrambled order that the records are visited far apart; each peer must
  // arrive whole, with its own fields, exactly once.
  Status status = running();
  std::vector<std::tuple<bool, std::string, std::string>> want;
  for (int n = 0; n < 500; ++n) {
    const int k = n * 7919 % 500;
    const bool online = k % 3 == 0;
    const std::string name = (k % 2 ? "Dev-" : "dev-") + std::to_string(k % 97);
    const std::string id = "id" + std::to_string(k);
    PeerStatus q = peer(id, name, online);
    q.os = "os-" + id;
    status.peer.push_back(std::move(q));
    want.emplace_back(!online, unicode_lower(name), id);
  }
  std::sort(want.begin(), want.end());
  const Snapshot s = build(status);
  ASSERT_EQ(s.peers.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.peers[i].id, std::get<2>(want[i]));
    EXPECT_EQ(s.peers[i].os, "os-" + s.peers[i].id);
    EXPECT_EQ(unicode_lower(s.peers[i].name), std::get<1>(want[i]));
  }
}

// Names made of pieces that test the order's shortcuts: case-only differences, heads of sixteen
// bytes and more shared, zero bytes, letters that lower to longer texts or by context, bytes past
// ASCII; ids likewise. The order is the rule's: online first, then the lowered names' bytes, then
// the ids' bytes; peers equal in all three may come in any order among themselves.
TEST(BuildSnapshotPeers, AnyNamesComeInTheRulesOrder) {
  const std::string pieces[] = {
      "a",      "A",      "z",      "sixteen-bytes-ab", "SIXTEEN-BYTES-AB", std::string(1, '\0'),
      "\x01",   "\x7f",   "-",      "\u00E9",           "\u00C9",           "\u0130",
      "\u03A3", "\u03C3", "\u03C2", "\u212A",           "\u1E9E",           "\xF0\x9F\x98\x80",
      "\xff"};
  std::mt19937 random(11);
  const auto text = [&](int most) {
    std::string out;
    const int count = std::uniform_int_distribution<int>(0, most)(random);
    for (int n = 0; n < count; ++n) {
      out += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
    }
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Status status = running();
    using Key = std::tuple<bool, std::string, std::string>;  // offline, lowered name, id
    std::vector<Key> want;
    const int count = std::uniform_int_distribution<int>(0, 40)(random);
    for (int n = 0; n < count; ++n) {
      const bool online = random() % 2 == 0;
      std::string name = text(5);
      std::string id = text(2);
      want.emplace_back(!online, unicode_lower(name), id);
      status.peer.push_back(peer(std::move(id), std::move(name), online));
    }
    std::sort(want.begin(), want.end());
    const Snapshot s = build(status);
    std::vector<Key> got;
    for (const auto& p : s.peers) got.emplace_back(!p.online, unicode_lower(p.name), p.id);
    ASSERT_EQ(got, want);
  }
}

struct LowerCase {
  std::string name;
  std::string text;
  std::string lowered;
};

void PrintTo(const LowerCase& row, std::ostream* os) {
  *os << row.name;
}

class UnicodeLower : public ::testing::TestWithParam<LowerCase> {};

TEST_P(UnicodeLower, UsesTheFullRootLocaleMapping) {
  const LowerCase& c = GetParam();
  SCOPED_TRACE(c.name);
  EXPECT_EQ(unicode_lower(c.text), c.lowered);
}

const LowerCase kLowerCases[] = {
    {"Ascii", "Zed-01", "zed-01"},
    // Capital sigma at a word's end becomes the final small sigma, elsewhere the plain one.
    {"FinalSigma", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
    {"MedialSigma", "\u03A3\u0391", "\u03C3\u03B1"},
    // İ maps to two code points (i and a combining dot) outside Turkish rules.
    {"DottedCapitalI", "\u0130stanbul", "i\u0307stanbul"},
    {"NonAsciiUpper", "\u00C9COLE", "\u00E9cole"},
    // Bad bytes do not break the sort key.
    {"InvalidUtf8", "A\xff", "a\uFFFD"},
};

INSTANTIATE_TEST_SUITE_P(Table, UnicodeLower, ::testing::ValuesIn(kLowerCases),
                         [](const auto& row) { return row.param.name; });

TEST(BuildSnapshotPeers, FieldsAndOwners) {
  Status status = running();
  PeerStatus q = peer("p1", "host", true);
  q.dns_name = "box.net.example.";
  q.ips = {"100.64.0.2"};
  q.os = "linux";
  q.exit_node = true;
  q.exit_node_option = true;
  q.last_seen = Instant{1, 2};
  q.user_id = -5;
  status.peer.push_back(q);
  status.user["-5"] = UserProfile{-5, "neg@example.com", ""};
  EXPECT_EQ(build(status).peers.at(0), (Peer{.id = "p1",
                                             .name = "box",
                                             .dnsName = "box.net.example",
                                             .ips = {"100.64.0.2"},
                                             .os = "linux",
                                             .online = true,
                                             .exitNode = true,
                                             .exitNodeOption = true,
                                             .lastSeen = Instant{1, 2},
                                             .owner = "neg@example.com"}));
}

struct OwnerCase {
  std::string name;
  std::int64_t user_id;
  std::optional<UserProfile> user;  // stored under the key "7"
  std::string owner;
};

void PrintTo(const OwnerCase& row, std::ostream* os) {
  *os << row.name;
}

class BuildSnapshotOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(BuildSnapshotOwner, DisplayNameElseLoginName) {
  const OwnerCase& c = GetParam();
  SCOPED_TRACE(c.name);
  Status status = running();
  PeerStatus q = peer("p", "p", true);
  q.user_id = c.user_id;
  status.peer.push_back(q);
  if (c.user) status.user["7"] = *c.user;
  EXPECT_EQ(build(status).peers.at(0).owner, c.owner);
}

const OwnerCase kOwnerCases[] = {
    {"DisplayName", 7, UserProfile{7, "ann@example.com", "Ann"}, "Ann"},
    {"EmptyDisplayName", 7, UserProfile{7, "ann@example.com", ""}, "ann@example.com"},
    {"BothEmpty", 7, UserProfile{7, "", ""}, ""},
    // The lookup is by the decimal id: 70 is not 7.
    {"OtherId", 70, UserProfile{7, "ann@example.com", "Ann"}, ""},
    {"MissingUser", 7, std::nullopt, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, BuildSnapshotOwner, ::testing::ValuesIn(kOwnerCases),
                         [](const auto& row) { return row.param.name; });

TEST(BuildSnapshot, CarriesVersionHealthSocketAndConflict) {
  Status status = running();
  status.version = "1.80.0";
  status.health = {"b", "a"};
  const Snapshot s = build(status);
  EXPECT_EQ(s.version, "1.80.0");
  EXPECT_EQ(s.health, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(s.socket, "/run/x.sock");
  EXPECT_EQ(s.conflict, "tailscaled");
  EXPECT_FALSE(s.unattendedSupported);
}

}  // namespace
}  // namespace rurored::daemon
