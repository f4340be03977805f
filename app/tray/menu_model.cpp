/*
 * Turns one snapshot and an optional update offer into the tray menu, top to bottom: status and
 * hints, the action for the state, this device with its peers and exit nodes, then the
 * application's own items. menu_model decides which rows appear and calls the helpers for their
 * labels and submenus; none of them keeps state, so the same input gives the same menu. Names from
 * the snapshot go into labels shortened and isolated, while item ids carry the full text for the
 * action to use.
 */
#include "app/tray/menu_model.hpp"

#include <algorithm>

#include "app/config/names.hpp"
#include "app/daemon/texts.hpp"
#include "app/tray/menu_ids.hpp"
#include "base/bidi.hpp"
#include "base/utf8.hpp"

namespace rurored::tray {
namespace {

using daemon::ConnState;
using shell::tray::check_item;
using shell::tray::item;
using shell::tray::Menu;
using shell::tray::separator;
using shell::tray::submenu;

constexpr std::string_view ELLIPSIS = "\u2026";
constexpr std::string_view EM_DASH = " \u2014 ";

// `text` as a label shows it: whole, or cut at a character's end after TRAY_TEXT_LIMIT bytes and
// ending in an ellipsis; its directional formatting, if any, kept from the rest of the label.
std::string label_text(std::string_view text) {
  return bidi::isolated(utf8::shortened(text, TRAY_TEXT_LIMIT));
}

// Peers keep the snapshot's order, and those beyond the limit are only counted: with five more
// than TRAY_PEER_LIMIT, the last row begins "5 more".
Menu peers_menu(const std::vector<daemon::Peer>& peers) {
  Menu menu;
  if (peers.empty())
    menu.push_back(item(std::string(menu_id::NO_PEERS), "No other devices", false));
  const std::size_t shown = std::min(peers.size(), TRAY_PEER_LIMIT);
  menu.reserve(shown + 1);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& peer = peers[i];
    std::string label = peer.online ? "\u25CF " + label_text(peer.name) + "   " +
                                          label_text(ipv4_address(peer.ips).value_or(""))
                                    : "\u25CB " + label_text(peer.name) + " (offline)";
    // The id takes the DNS name uncut, so what is copied does not depend on how the label was
    // shortened.
    menu.push_back(item(menu_id::copy(peer.dnsName), std::move(label)));
  }
  if (peers.size() > TRAY_PEER_LIMIT) {
    menu.push_back(item(std::string(menu_id::MORE_PEERS),
                        std::to_string(peers.size() - TRAY_PEER_LIMIT) + " more" +
                            std::string(EM_DASH) + "open the window",
                        false));
  }
  return menu;
}

// Lists the exit node options without a limit; a chosen id that matches none of them leaves no row
// checked, "None" included.
Menu exit_nodes_menu(const std::vector<daemon::Peer>& peers, const std::string& exit_node_id) {
  const auto options = static_cast<std::size_t>(std::count_if(
      peers.begin(), peers.end(), [](const daemon::Peer& peer) { return peer.exitNodeOption; }));
  Menu menu;
  menu.reserve(options + 2);  // built once at its size: thousands of nodes are not moved twice
  menu.push_back(check_item(std::string(menu_id::EXIT_PREFIX), "None", true, exit_node_id.empty()));
  bool separated = false;
  for (const auto& peer : peers) {
    if (!peer.exitNodeOption) continue;
    // The line goes in before the first option, so a menu with no options holds just "None".
    if (!separated) menu.push_back(separator());
    separated = true;
    // An offline node can be picked only if it is already the current one.
    const bool current = peer.id == exit_node_id;
    menu.push_back(
        check_item(menu_id::exit_node(peer.id),
                   peer.online ? label_text(peer.name) : label_text(peer.name) + " (offline)",
                   peer.online || current, current));
  }
  return menu;
}

// Both sign-in states share one id and so lead to the same action; only the label differs. The two
// states with nothing to press give nullopt, and the menu then has no action row.
std::optional<shell::tray::Element> action_item(ConnState state) {
  switch (state) {
    case ConnState::Ruroreded:
    case ConnState::Starting:
      return item(std::string(menu_id::DISCONNECT), "Disconnect");
    case ConnState::SigningIn:
      return item(std::string(menu_id::SIGN_IN),
                  "Sign in with Vevodivo SSO" + std::string(ELLIPSIS) + " (open again)");
    case ConnState::NeedsLogin:
      return item(std::string(menu_id::SIGN_IN),
                  "Sign in with Vevodivo SSO" + std::string(ELLIPSIS));
    case ConnState::Disconnected:
      return item(std::string(menu_id::CONNECT), "Rurored");
    case ConnState::NeedsApproval:
    case ConnState::Unavailable:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// `reachable` matters only for Unavailable, where it tells a failing service from one not running.
std::string status_line(bool reachable, ConnState state) {
  switch (state) {
    case ConnState::Ruroreded:
      return "Ruroreded";
    case ConnState::Starting:
      return "Ruroreding\u2026";
    case ConnState::SigningIn:
      return "Signing in\u2026";
    case ConnState::NeedsLogin:
      return "Needs sign-in";
    case ConnState::NeedsApproval:
      return "Waiting for admin approval";
    case ConnState::Disconnected:
      return "Disconnected";
    case ConnState::Unavailable:
      return reachable ? "Vevodivo Networking service error"
                       : "Vevodivo Networking service not running";
  }
  return {};
}

// Meant for counts of zero or more; menu_model lets no negative one through.
std::string plural_days(std::int64_t days) {
  if (days == 0) return "today";
  if (days == 1) return "in 1 day";
  return "in " + std::to_string(days) + " days";
}

// Takes the first entry without a colon, which every IPv6 address has. The result is a view into
// `ips` and must not outlive it.
std::optional<std::string_view> ipv4_address(const std::vector<std::string>& ips) {
  for (const auto& ip : ips) {
    if (ip.find(':') == std::string::npos) return ip;
  }
  return std::nullopt;
}

Menu menu_model(const daemon::Snapshot& snapshot, const std::optional<std::string>& update_offer) {
  const ConnState state = snapshot.state;
  const auto& device = snapshot.device;
  // Guards the later uses of the device's addresses: front() below needs a list that is not empty.
  const bool addressed = device && !device->ips.empty();
  Menu menu;
  menu.push_back(item(std::string(menu_id::STATUS), status_line(snapshot.reachable, state), false));
  // The other states leave the network row out even when a name and an address are known.
  if (!snapshot.networkName.empty() && addressed &&
      (state == ConnState::Ruroreded || state == ConnState::Starting ||
       state == ConnState::Disconnected)) {
    menu.push_back(
        item(std::string(menu_id::NETWORK), "Network: " + label_text(snapshot.networkName), false));
  }
  if (state == ConnState::NeedsApproval) {
    menu.push_back(item("help1", "An administrator must approve this device.", false));
  }
  // Reuses the id help1, which stays unique because the state cannot be NeedsApproval and
  // Unavailable at once.
  if (state == ConnState::Unavailable && !snapshot.reachable) {
    menu.push_back(item("help1", "Install or start the Vevodivo Networking service,", false));
    menu.push_back(item("help2", "then this menu updates by itself.", false));
  }
  if (snapshot.conflict) {
    menu.push_back(item("conflict1",
                        label_text(*snapshot.conflict) + " is running: quit it to connect", false));
  }
  // Shown from zero days up to EXPIRY_WARN_DAYS, both included; a negative count adds no row. With
  // 1 the label starts "Sign-in expires in 1 day".
  if (state == ConnState::Ruroreded && device && device->keyExpiryDays &&
      *device->keyExpiryDays >= 0 && *device->keyExpiryDays <= daemon::EXPIRY_WARN_DAYS) {
    menu.push_back(item(std::string(menu_id::REAUTH),
                        "Sign-in expires " + plural_days(*device->keyExpiryDays) +
                            std::string(EM_DASH) + "Re-authenticate" + std::string(ELLIPSIS)));
  }
  menu.push_back(separator());
  if (auto action = action_item(state)) menu.push_back(std::move(*action));
  if (addressed) {
    // Prefers IPv4 but falls back to the first address, so a device with only IPv6 still has a row
    // to copy from.
    const std::string address(ipv4_address(device->ips).value_or(device->ips.front()));
    menu.push_back(item(menu_id::copy(address), "This device: " + label_text(device->name) + " (" +
                                                    label_text(address) + ")"));
    menu.push_back(submenu(std::string(menu_id::PEERS), "Peers", true, peers_menu(snapshot.peers)));
    // Present whenever the device has an address, but enabled only while Ruroreded.
    menu.push_back(submenu(std::string(menu_id::EXIT_NODES), "Exit node",
                           state == ConnState::Ruroreded,
                           exit_nodes_menu(snapshot.peers, snapshot.exitNodeId)));
  }
  menu.push_back(separator());
  menu.push_back(item(std::string(menu_id::OPEN), "Open " + std::string(config::PRODUCT_NAME)));
  menu.push_back(item(std::string(menu_id::ADMIN), "Open Vevodivo Networking admin"));
  // Exactly one of the two update rows is present: an offer takes the place of the check.
  if (update_offer) {
    menu.push_back(item(std::string(menu_id::UPDATE_INSTALL),
                        "Install update " + label_text(*update_offer) + std::string(ELLIPSIS)));
  } else {
    menu.push_back(
        item(std::string(menu_id::UPDATE_CHECK), "Check for updates" + std::string(ELLIPSIS)));
  }
  menu.push_back(item(std::string(menu_id::ABOUT), "About " + std::string(config::PRODUCT_NAME)));
  menu.push_back(separator());
  menu.push_back(item(std::string(menu_id::QUIT), "Quit " + std::string(config::PRODUCT_NAME)));
  return menu;
}

}  // namespace rurored::tray
