/*
 * Checks the tray menu built from a daemon snapshot and an optional update offer. Small builders
 * make snapshots, menu_model turns them into a tree of elements, and render flattens that tree
 * into text lines that are compared with the expected ones. Three tables drive whole menus, single
 * items and the exit node submenu; the plain tests cover the peer limit, huge texts, text
 * direction and the helpers for status and days. In the expected lines the id stands before the
 * bar, "(off)" marks a disabled item, ">" a submenu, and two leading spaces an item inside one.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/tray/menu_model.hpp"
#include "menu_render.hpp"

namespace rurored {
namespace {

using daemon::ConnState;
using daemon::Peer;
using daemon::Snapshot;
using rurored::tray::menu_model;
using rurored::tray::TRAY_TEXT_LIMIT;
using tray_testing::render;
using Lines = std::vector<std::string>;

// The end of a menu without an update offer. It opens with its own separator, so a head that also
// ends in one gives two in a row, as before_first_refresh expects. The row with an offer spells
// its end out, because update-install takes the place of update-check there.
const Lines kTail = {"---",
                     "open | Open Vevodivo Rurored",
                     "admin | Open Vevodivo Networking admin",
                     "update-check | Check for updates…",
                     "about | About Vevodivo Rurored",
                     "---",
                     "quit | Quit Vevodivo Rurored"};

Lines with_tail(Lines head) {
  head.insert(head.end(), kTail.begin(), kTail.end());
  return head;
}

// laptop({}) passes an empty address list; it does not fall back to the default address. The
// device_without_addresses row depends on that.
daemon::Device laptop(std::vector<std::string> ips = {"100.64.0.1"},
                      std::optional<std::int64_t> expiry_days = std::nullopt) {
  return {.name = "laptop",
          .dnsName = "laptop.example.ts.net.",
          .ips = std::move(ips),
          .keyExpiryDays = expiry_days};
}

// The base of the other builders: a reachable, connected snapshot with a device, an address and a
// network name. An empty exit_node means that none is chosen, which checks the None item.
Snapshot connected(std::vector<Peer> peers = {}, std::string exit_node = "") {
  Snapshot s;
  s.reachable = true;
  s.state = ConnState::Ruroreded;
  s.device = laptop();
  s.networkName = "example.com";
  s.peers = std::move(peers);
  s.exitNodeId = std::move(exit_node);
  return s;
}

// Only the state and reachability change; the device and network name stay. A line missing from
// the expected menu is therefore left out because of the state, not for want of data.
Snapshot in_state(ConnState state, bool reachable = true) {
  Snapshot s = connected();
  s.state = state;
  s.reachable = reachable;
  return s;
}

// The network name stays example.com, so when a device without addresses loses the network line,
// the empty list is the cause.
Snapshot with_device(daemon::Device device, ConnState state = ConnState::Ruroreded) {
  Snapshot s = connected();
  s.device = std::move(device);
  s.state = state;
  return s;
}

// The name is copied into .name because the next initializer still reads it. Initializers run in
// order, so moving it there would build dnsName from a moved-from string.
Peer peer(std::string id, std::string name, bool online, std::vector<std::string> ips = {},
          bool exit_option = false) {
  return {.id = std::move(id),
          .name = name,
          .dnsName = name + ".example.ts.net.",
          .ips = std::move(ips),
          .online = online,
          .exitNodeOption = exit_option};
}

// The device part of a connected menu with no peers: everything between the two separators.
const Lines kLaptopNoPeers = {"copy:100.64.0.1 | This device: laptop (100.64.0.1)",
                              "peers | Peers >", "  nopeers | No other devices (off)",
                              "exitnodes | Exit node >", "  [x] exit: | None"};

// The snapshot goes to menu_model together with the offer. No offer gives "Check for updates…",
// and an offer of "1.4.0" gives "Install update 1.4.0…". The whole menu is compared, so want must
// hold every line in order, separators included.
struct MenuCase {
  const char* name;
  Snapshot snapshot;
  std::optional<std::string> offer;
  Lines want;
};

// The rows are built during static initialization and read kTail and kLaptopNoPeers. Objects in
// one source file are initialized in the order they are defined, so both must stay above this
// table; below it they would be read before they are constructed.
const MenuCase kCases[] = {
    // The stored snapshot before the first refresh: two separators in a row.
    {.name = "before_first_refresh",
     .snapshot = Snapshot{},
     .want = with_tail({"status | Vevodivo Networking service not running (off)",
                        "help1 | Install or start the Vevodivo Networking service, (off)",
                        "help2 | then this menu updates by itself. (off)", "---"})},
    // A reachable daemon in no usable state: no help items, no network line, no action.
    {.name = "unavailable_reachable",
     .snapshot = in_state(ConnState::Unavailable),
     .want = with_tail({"status | Vevodivo Networking service error (off)", "---",
                        "copy:100.64.0.1 | This device: laptop (100.64.0.1)", "peers | Peers >",
                        "  nopeers | No other devices (off)", "exitnodes | Exit node (off) >",
                        "  [x] exit: | None"})},
    {.name = "needs_approval",
     .snapshot = in_state(ConnState::NeedsApproval),
     .want = with_tail({"status | Waiting for admin approval (off)",
                        "help1 | An administrator must approve this device. (off)", "---",
                        "copy:100.64.0.1 | This device: laptop (100.64.0.1)", "peers | Peers >",
                        "  nopeers | No other devices (off)", "exitnodes | Exit node (off) >",
                        "  [x] exit: | None"})},
    {.name = "connected",
     .snapshot = connected(),
     .want =
         [] {
           Lines l = {"status | Ruroreded (off)", "network | Network: example.com (off)", "---",
                      "disconnect | Disconnect"};
           // Connected is the one state in this table whose exit node submenu is enabled. The
           // other rows that have the submenu expect "Exit node (off)", so they cannot share
           // kLaptopNoPeers.
           l.insert(l.end(), kLaptopNoPeers.begin(), kLaptopNoPeers.end());
           return with_tail(l);
         }()},
    // Starting keeps the network line and offers Disconnect; exit nodes are not for choosing.
    {.name = "starting",
     .snapshot = in_state(ConnState::Starting),
     .want =
         with_tail({"status | Ruroreding… (off)", "network | Network: example.com (off)", "---",
                    "disconnect | Disconnect", "copy:100.64.0.1 | This device: laptop (100.64.0.1)",
                    "peers | Peers >", "  nopeers | No other devices (off)",
                    "exitnodes | Exit node (off) >", "  [x] exit: | None"})},
    {.name = "disconnected",
     .snapshot = in_state(ConnState::Disconnected),
     .want =
         with_tail({"status | Disconnected (off)", "network | Network: example.com (off)", "---",
                    "rurored | Rurored", "copy:100.64.0.1 | This device: laptop (100.64.0.1)",
                    "peers | Peers >", "  nopeers | No other devices (off)",
                    "exitnodes | Exit node (off) >", "  [x] exit: | None"})},
    // No network line outside connected, starting and disconnected.
    {.name = "needs_login",
     .snapshot = in_state(ConnState::NeedsLogin),
     .want =
         with_tail({"status | Needs sign-in (off)", "---", "signin | Sign in with Vevodivo SSO…",
                    "copy:100.64.0.1 | This device: laptop (100.64.0.1)", "peers | Peers >",
                    "  nopeers | No other devices (off)", "exitnodes | Exit node (off) >",
                    "  [x] exit: | None"})},
    {.name = "signing_in",
     .snapshot = in_state(ConnState::SigningIn),
     .want = with_tail({"status | Signing in… (off)", "---",
                        "signin | Sign in with Vevodivo SSO… (open again)",
                        "copy:100.64.0.1 | This device: laptop (100.64.0.1)", "peers | Peers >",
                        "  nopeers | No other devices (off)", "exitnodes | Exit node (off) >",
                        "  [x] exit: | None"})},
    // An empty address list: no network line, no device item, no submenus.
    {.name = "device_without_addresses",
     .snapshot = with_device(laptop({})),
     .want = with_tail({"status | Ruroreded (off)", "---", "disconnect | Disconnect"})},
    {.name = "conflict_and_update_offer",
     .snapshot =
         [] {
           Snapshot s = in_state(ConnState::Disconnected);
           s.conflict = "tailscaled";
           // Dropping the device removes more than its own item: the network line and both
           // submenus go too, although networkName is still set. The action item stays, since it
           // follows from the state.
           s.device.reset();
           return s;
         }(),
     .offer = "1.4.0",
     .want = {"status | Disconnected (off)",
              "conflict1 | tailscaled is running: quit it to connect (off)", "---",
              "rurored | Rurored", "---", "open | Open Vevodivo Rurored",
              "admin | Open Vevodivo Networking admin", "update-install | Install update 1.4.0…",
              "about | About Vevodivo Rurored", "---", "quit | Quit Vevodivo Rurored"}},
};

class MenuModelTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuModelTest, Lines) {
  const MenuCase& c = GetParam();
  SCOPED_TRACE(c.name);
  EXPECT_EQ(render(menu_model(c.snapshot, c.offer)), c.want);
}

// The row's name becomes part of the test's name. GoogleTest accepts only letters, digits and
// underscores there and wants each name once per suite, so a new row needs a unique name in that
// form.
INSTANTIATE_TEST_SUITE_P(Menus, MenuModelTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Single items picked out of a menu, by id prefix.
std::vector<std::string> lines_starting(const Snapshot& snapshot, const std::string& prefix) {
  Lines out;
  // The prefix is matched against the rendered line, indentation included. "copy:" therefore finds
  // the device item at the top level, while "  copy:" with two spaces finds the peers inside their
  // submenu.
  for (const auto& line : render(menu_model(snapshot, std::nullopt))) {
    if (line.starts_with(prefix)) out.push_back(line);
  }
  return out;
}

struct PickCase {
  const char* name;
  Snapshot snapshot;
  std::string prefix;
  Lines want;
};

// An empty want means that no line may start with the prefix. Together the reauth rows fix the
// window at 0 to 14 days, both ends included, and only while connected: 15, -1 and a missing
// expiry give no item, and neither does Starting with 3 days left.
const PickCase kPicks[] = {
    {.name = "reauth_14_days",
     .snapshot = with_device(laptop({"100.64.0.1"}, 14)),
     .prefix = "reauth",
     .want = {"reauth | Sign-in expires in 14 days — Re-authenticate…"}},
    {.name = "reauth_1_day",
     .snapshot = with_device(laptop({"100.64.0.1"}, 1)),
     .prefix = "reauth",
     .want = {"reauth | Sign-in expires in 1 day — Re-authenticate…"}},
    {.name = "reauth_today",
     .snapshot = with_device(laptop({"100.64.0.1"}, 0)),
     .prefix = "reauth",
     .want = {"reauth | Sign-in expires today — Re-authenticate…"}},
    // Past the warning window, no expiry, or a sign-in that has run out.
    {.name = "no_reauth_15_days",
     .snapshot = with_device(laptop({"100.64.0.1"}, 15)),
     .prefix = "reauth",
     .want = {}},
    {.name = "no_reauth_without_expiry",
     .snapshot = with_device(laptop({"100.64.0.1"})),
     .prefix = "reauth",
     .want = {}},
    {.name = "no_reauth_negative",
     .snapshot = with_device(laptop({"100.64.0.1"}, -1)),
     .prefix = "reauth",
     .want = {}},
    {.name = "no_reauth_when_starting",
     .snapshot = with_device(laptop({"100.64.0.1"}, 3), ConnState::Starting),
     .prefix = "reauth",
     .want = {}},
    // The IPv4 address is preferred wherever it stands; a v6-only device shows its first.
    {.name = "device_prefers_ipv4",
     .snapshot = with_device(laptop({"fd00::1", "100.64.0.7"})),
     .prefix = "copy:1",
     .want = {"copy:100.64.0.7 | This device: laptop (100.64.0.7)"}},
    {.name = "device_ipv6_only",
     .snapshot = with_device(laptop({"fd00::1", "fd00::2"})),
     .prefix = "copy:fd",
     .want = {"copy:fd00::1 | This device: laptop (fd00::1)"}},
    // An empty address has no ':' and counts as IPv4.
    {.name = "device_empty_address",
     .snapshot = with_device(laptop({"fd00::1", ""})),
     .prefix = "copy: ",
     .want = {"copy: | This device: laptop ()"}},
    // Online peers show their IPv4 address after three spaces, v6-only ones nothing after them.
    {.name = "peer_labels",
     .snapshot = connected({peer("1", "alpha", true, {"fd7a::2", "100.64.0.2"}),
                            peer("2", "beta", true, {"fd7a::3"}), peer("3", "gamma", false),
                            Peer{.id = "4", .name = "delta", .online = true}}),
     .prefix = "  copy:",
     .want = {"  copy:alpha.example.ts.net. | ● alpha   100.64.0.2",
              "  copy:beta.example.ts.net. | ● beta   ",
              "  copy:gamma.example.ts.net. | ○ gamma (offline)", "  copy: | ● delta   "}},
};

class MenuPickTest : public ::testing::TestWithParam<PickCase> {};

TEST_P(MenuPickTest, Lines) {
  const PickCase& c = GetParam();
  SCOPED_TRACE(c.name);
  EXPECT_EQ(lines_starting(c.snapshot, c.prefix), c.want);
}

INSTANTIATE_TEST_SUITE_P(Items, MenuPickTest, ::testing::ValuesIn(kPicks),
                         [](const auto& row) { return std::string(row.param.name); });

// The number in an id and a name is the peer's position, counted from zero, so n59 is the sixtieth
// peer. All are online and share one address; they differ in id and name only.
Snapshot many_peers(std::size_t count) {
  std::vector<Peer> peers;
  for (std::size_t i = 0; i < count; ++i) {
    peers.push_back(peer("p" + std::to_string(i), "n" + std::to_string(i), true, {"100.64.1.1"}));
  }
  return connected(std::move(peers));
}

// Returns a reference into the given menu, so the menu must outlive it. Callers that pass a
// temporary copy the element, or finish with it, within the same statement; binding the result to
// a reference there would leave it dangling. Only the top level is searched. A missing id throws,
// which GoogleTest reports as a failed test.
const rurored::shell::tray::Element& submenu_of(const rurored::shell::tray::Menu& menu,
                                                const std::string& id) {
  for (const auto& e : menu) {
    if (e.id == id) return e;
  }
  throw std::runtime_error("no " + id);
}

TEST(MenuModel, ThePeersSubmenuStopsAtSixtyAndCountsTheRest) {
  const auto sixty = submenu_of(menu_model(many_peers(60), std::nullopt), "peers");
  ASSERT_EQ(sixty.elements.size(), 60u);
  EXPECT_EQ(sixty.elements.back().id, "copy:n59.example.ts.net.");

  const auto more = submenu_of(menu_model(many_peers(61), std::nullopt), "peers");
  // Sixty peers plus the notice make 61 elements, the same size an uncut list of 61 peers would
  // have. The check of the last element below is what tells the two apart.
  ASSERT_EQ(more.elements.size(), 61u);
  EXPECT_EQ(render({more.elements.back()}), Lines{"morepeers | 1 more — open the window (off)"});

  const auto many = submenu_of(menu_model(many_peers(10'000), std::nullopt), "peers");
  // 10,000 peers less the 60 listed leave 9,940.
  EXPECT_EQ(many.elements.back().label, "9940 more — open the window");
}

TEST(MenuModel, TheExitNodeSubmenuListsEveryOfferingPeerBeyondTheSixty) {
  auto snapshot = many_peers(70);
  // Peer 65 stands beyond the sixty that the peers submenu lists, so finding it shows that this
  // submenu is built from the full list. Peer 2 is offline and not the current exit node, so its
  // item is expected but disabled.
  snapshot.peers[65].exitNodeOption = true;
  snapshot.peers[2].exitNodeOption = true;
  snapshot.peers[2].online = false;
  const auto exits = submenu_of(menu_model(snapshot, std::nullopt), "exitnodes");
  EXPECT_EQ(
      render(exits.elements),
      (Lines{"[x] exit: | None", "---", "[ ] exit:p2 | n2 (offline) (off)", "[ ] exit:p65 | n65"}));
}

// Texts no menu could show, which only a daemon sending huge texts makes, are cut at a
// character's end: the exported menu could not send them over the session bus at all.
TEST(MenuModel, AHugeTextIsCutAtACharactersEnd) {
  // Two-byte characters after one byte: the limit falls inside a character.
  const std::string huge = "x" + [] {
    std::string text;
    // Makes 1,048,576 characters of two bytes in UTF-8. With the leading "x" the text is 2,097,153
    // bytes long, and its characters end at odd offsets.
    for (int i = 0; i < 1 << 20; ++i) text += "\u00e9";
    return text;
  }();
  // An even limit falls inside a two-byte character, so the expected cut steps back one byte and
  // ends on a whole one. The ellipsis comes after the cut and takes three bytes, which makes the
  // shortened text TRAY_TEXT_LIMIT + 2 bytes long.
  const std::string cut = huge.substr(0, TRAY_TEXT_LIMIT - 1) + "\u2026";
  auto snapshot = connected({peer("1", huge, false, {}, true)});
  snapshot.networkName = huge;
  snapshot.conflict = huge;
  // The same huge text arrives by four ways at once: the peer's name, the network name, the
  // conflict and the update offer. A label that skipped the cut would show up in the measurement
  // below.
  const auto menu = menu_model(snapshot, huge);
  std::size_t longest = 0;
  // The lambda calls itself to go down into submenus, so it needs a declared type: an auto
  // variable cannot be used in its own initializer. Only labels are measured; ids, which may hold
  // the huge DNS name, are not.
  const std::function<void(const rurored::shell::tray::Menu&)> measure = [&](const auto& items) {
    for (const auto& e : items) {
      longest = std::max(longest, e.label.size());
      measure(e.elements);
    }
  };
  measure(menu);
  // A cut text already exceeds the limit by two bytes because of its ellipsis. The allowance of 64
  // leaves the other 62 for the fixed words around it, such as "Network: " or " (offline)".
  EXPECT_LE(longest, TRAY_TEXT_LIMIT + 64);
  EXPECT_EQ(lines_starting(snapshot, "network"), Lines{"network | Network: " + cut + " (off)"});
  EXPECT_EQ(render(submenu_of(menu, "exitnodes").elements).back(),
            "[ ] exit:1 | " + cut + " (offline) (off)");
  // A text at the limit stays whole.
  snapshot.networkName = huge.substr(0, TRAY_TEXT_LIMIT - 1) + "y";
  // This name is exactly TRAY_TEXT_LIMIT bytes: one less from the huge text, then a one-byte "y".
  // It must come through without an ellipsis, so cutting starts only above the limit.
  EXPECT_EQ(lines_starting(snapshot, "network"),
            Lines{"network | Network: " + snapshot.networkName + " (off)"});
}

// A name that opens a right-to-left override and leaves it open would lay out the rest of its
// label, the address after it say, backwards: such a name stands in an isolate of its own.
TEST(MenuModel, ANamesDirectionalFormattingStaysInsideIt) {
  // U+202E overrides the direction to right-to-left, U+2068 opens an isolate and U+2069 closes it.
  // Closing the isolate also ends an override left open inside it, so the text that follows keeps
  // its own direction.
  const std::string rlo = "\u202E", fsi = "\u2068", pdi = "\u2069";
  auto snapshot = connected(
      {peer("1", rlo + "db", true, {"100.64.0.2"}, true), peer("2", rlo + "nas", false, {}, true)});
  snapshot.device->name = rlo + "evil";
  snapshot.device->ips = {"100.64.0.12"};
  snapshot.networkName = "corp" + rlo;
  EXPECT_EQ(lines_starting(snapshot, "copy:1"), Lines{"copy:100.64.0.12 | This device: " + fsi +
                                                      rlo + "evil" + pdi + " (100.64.0.12)"});
  EXPECT_EQ(lines_starting(snapshot, "network"),
            Lines{"network | Network: " + fsi + "corp" + rlo + pdi + " (off)"});
  const auto menu = menu_model(snapshot, std::nullopt);
  // Only labels get the isolate. The ids keep the DNS name as it came, override included, so what
  // stands after "copy:" is not altered. Names without such characters, like those in the tables
  // above, are expected without an isolate.
  EXPECT_EQ(render(submenu_of(menu, "peers").elements),
            (Lines{"copy:" + rlo + "db.example.ts.net. | \u25CF " + fsi + rlo + "db" + pdi +
                       "   100.64.0.2",
                   "copy:" + rlo + "nas.example.ts.net. | \u25CB " + fsi + rlo + "nas" + pdi +
                       " (offline)"}));
  EXPECT_EQ(render(submenu_of(menu, "exitnodes").elements),
            (Lines{"[x] exit: | None", "---", "[ ] exit:1 | " + fsi + rlo + "db" + pdi,
                   "[ ] exit:2 | " + fsi + rlo + "nas" + pdi + " (offline) (off)"}));
}

// want holds the exit node submenu alone, so its lines have no indentation.
struct ExitCase {
  const char* name;
  std::string exit_node;
  Lines want;
};

// The peers come from the test below: alpha is online, beta and gamma are offline. An offline node
// is disabled unless it is the current one, so beta loses its "(off)" only in the first row. None
// is checked only for an empty id, which is why an unknown id such as "9" leaves every item
// unchecked.
const ExitCase kExits[] = {
    // The current node offline: shown, still enabled, checked; None is not.
    {.name = "offline_current",
     .exit_node = "2",
     .want = {"[ ] exit: | None", "---", "[ ] exit:1 | alpha", "[x] exit:2 | beta (offline)",
              "[ ] exit:3 | gamma (offline) (off)"}},
    {.name = "online_current",
     .exit_node = "1",
     .want = {"[ ] exit: | None", "---", "[x] exit:1 | alpha", "[ ] exit:2 | beta (offline) (off)",
              "[ ] exit:3 | gamma (offline) (off)"}},
    // An id that names no listed peer checks nothing.
    {.name = "unknown_current",
     .exit_node = "9",
     .want = {"[ ] exit: | None", "---", "[ ] exit:1 | alpha", "[ ] exit:2 | beta (offline) (off)",
              "[ ] exit:3 | gamma (offline) (off)"}},
    // Ids compare byte for byte.
    {.name = "prefix_is_not_a_match",
     .exit_node = "1 ",
     .want = {"[ ] exit: | None", "---", "[ ] exit:1 | alpha", "[ ] exit:2 | beta (offline) (off)",
              "[ ] exit:3 | gamma (offline) (off)"}},
};

class ExitNodeTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitNodeTest, Lines) {
  const ExitCase& c = GetParam();
  SCOPED_TRACE(c.name);
  // delta does not offer itself as an exit node and must not appear in any row, although it is
  // online.
  const auto snapshot =
      connected({peer("1", "alpha", true, {}, true), peer("2", "beta", false, {}, true),
                 peer("3", "gamma", false, {}, true), peer("4", "delta", true)},
                c.exit_node);
  EXPECT_EQ(render(submenu_of(menu_model(snapshot, std::nullopt), "exitnodes").elements), c.want);
}

INSTANTIATE_TEST_SUITE_P(ExitNodes, ExitNodeTest, ::testing::ValuesIn(kExits),
                         [](const auto& row) { return std::string(row.param.name); });

// A peer without the offer leaves no entry, and the separator after None goes with the entries.
TEST(MenuModel, WithoutAnExitNodeOfferNoneStandsAlone) {
  const auto exits =
      submenu_of(menu_model(connected({peer("1", "alpha", true)}), std::nullopt), "exitnodes");
  EXPECT_EQ(render(exits.elements), Lines{"[x] exit: | None"});
}

struct StatusCase {
  ConnState state;
  bool reachable;
  const char* want;
};

// Reachability changes the text only for Unavailable: "service error" when the daemon answers,
// "service not running" when it does not. The rows for Ruroreded and NeedsLogin pass false and
// still expect the plain text of their state.
TEST(MenuModel, StatusLines) {
  const StatusCase cases[] = {
      {ConnState::Ruroreded, false, "Ruroreded"},
      {ConnState::Starting, true, "Ruroreding…"},
      {ConnState::SigningIn, true, "Signing in…"},
      {ConnState::NeedsLogin, false, "Needs sign-in"},
      {ConnState::NeedsApproval, true, "Waiting for admin approval"},
      {ConnState::Disconnected, true, "Disconnected"},
      {ConnState::Unavailable, true, "Vevodivo Networking service error"},
      {ConnState::Unavailable, false, "Vevodivo Networking service not running"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(rurored::tray::status_line(c.reachable, c.state), c.want);
  }
}

// Only 1 takes the singular and only 0 becomes "today". A negative count is formatted as it
// stands, so -3 gives "in -3 days"; the menu does not show such a text, because it drops the
// reauth item for a negative expiry.
TEST(MenuModel, PluralDays) {
  EXPECT_EQ(rurored::tray::plural_days(0), "today");
  EXPECT_EQ(rurored::tray::plural_days(1), "in 1 day");
  EXPECT_EQ(rurored::tray::plural_days(14), "in 14 days");
  EXPECT_EQ(rurored::tray::plural_days(-3), "in -3 days");
}

}  // namespace
}  // namespace rurored
