/*
 * Reads the status record and its devices from JSON, finds texts that still hold the left-in-input
 * marker, and derives a device's display names. The status switch hands nested values to the
 * readers of devices, users, network and exit node, and Self and the Peer map share one device
 * reader. The marker search answers one text at a time, so a caller must replace what it got
 * before asking again, or it gets the same one back.
 */
#include "localapi/types/status.hpp"

#include <array>
#include <deque>
#include <string>

#include "localapi/types/field_readers.hpp"
#include "localapi/types/name_index.hpp"
#include "localapi/types/record_reader.hpp"
#include "localapi/types/record_readers.hpp"

namespace rurored::localapi::types {
namespace {

// A key's place here is its case number below and its bit in read_record_object's 32-bit mask of
// seen keys: "ID" is 0 and "CurAddr" is 14.
constexpr std::array<std::string_view, 15> kPeerStatusKeys = {
    "ID",           "HostName",  "DNSName",  "OS",       "UserID",
    "TailscaleIPs", "Online",    "Active",   "ExitNode", "ExitNodeOption",
    "Expired",      "KeyExpiry", "LastSeen", "Relay",    "CurAddr",
};

bool read_peer_status_field(JsonReader& r, PeerStatus& p, std::size_t index) {
  switch (index) {
    case 0:
      return read_text(r, p.id);
    case 1:
      return read_text(r, p.host_name);
    case 2:
      return read_text(r, p.dns_name);
    case 3:
      return read_text(r, p.os);
    case 4:
      return read_i64(r, p.user_id);
    case 5:
      return null_default(r, p.ips, read_text_list);
    case 6:
      return read_bool(r, p.online);
    case 7:
      return read_bool(r, p.active);
    case 8:
      return read_bool(r, p.exit_node);
    case 9:
      return read_bool(r, p.exit_node_option);
    case 10:
      return read_bool(r, p.expired);
    case 11:
      return read_optional_instant(r, p.key_expiry);
    case 12:
      return read_optional_instant(r, p.last_seen);
    case 13:
      return read_text(r, p.relay);
    case 14:
      return read_text(r, p.cur_addr);
    default:
      return false;
  }
}

// Peer stands at 8 and User at 9, which the switch in read_status_field sends to the two map
// readers.
constexpr std::array<std::string_view, 11> kStatusKeys = {
    "Version",        "BackendState",   "AuthURL", "TailscaleIPs", "Self",           "Health",
    "MagicDNSSuffix", "CurrentTailnet", "Peer",    "User",         "ExitNodeStatus",
};

// The Peer map as a list: thousands of devices take no node and no name text each, and lie side
// by side in the order the body gives them. The list's room, where the caller made some, sizes the
// index of names too.
bool read_peer_map(JsonReader& r, std::vector<PeerStatus>& out) {
  NameIndex seen(out.capacity());
  // A deque never moves its elements when it grows at the end, so the views the index holds stay
  // valid; a vector would move short strings and leave them dangling.
  std::deque<std::string> unescaped;  // names that held escapes, kept while the index needs them
  // The position the index answers is used as a position in `out`, so each new name must add
  // exactly one element and `out` must start empty. The reference returned is good only until the
  // next call, since growth moves the elements.
  const auto slot = [&](std::string_view name) -> PeerStatus& {
    if (!r.in_input(name)) name = unescaped.emplace_back(name);
    // With the names a, b, a, the third lands on element 0 again and the list ends with two
    // devices. The element is blanked first, or keys absent from the later value would keep the
    // earlier one's.
    if (const auto earlier = seen.find_or_add(name)) return out[*earlier] = PeerStatus{};
    return out.emplace_back();
  };
  return read_map_members(r, slot, read_peer_status);
}

bool read_user_map(JsonReader& r, std::unordered_map<std::string, UserProfile>& out) {
  return read_map(r, out, read_user_profile);
}

bool read_status_field(JsonReader& r, Status& s, std::size_t index) {
  switch (index) {
    case 0:
      return read_text(r, s.version);
    case 1:
      return read_backend_state(r, s.backend_state);
    case 2:
      return read_text(r, s.auth_url);
    case 3:
      return null_default(r, s.ips, read_text_list);
    case 4:
      return read_optional(r, s.self, read_peer_status);
    case 5:
      return null_default(r, s.health, read_text_list);
    case 6:
      return read_text(r, s.magic_dns_suffix);
    case 7:
      return read_optional(r, s.current_tailnet, read_network_status);
    case 8:
      return null_default(r, s.peer, read_peer_map);
    case 9:
      return null_default(r, s.user, read_user_map);
    case 10:
      return read_optional(r, s.exit_node_status, read_exit_node_status);
    default:
      return false;
  }
}

constexpr RecordForm<PeerStatus> kPeerStatusForm{"struct PeerStatus", kPeerStatusKeys,
                                                 read_peer_status_field};
constexpr RecordForm<Status> kStatusForm{"struct Status", kStatusKeys, read_status_field};

// Matches the whole text, not a part of it, and answers a pointer so that the caller can replace
// the text in place.
std::string* left_in(std::string& text) {
  return text == LEFT_IN_INPUT ? &text : nullptr;
}

std::string* left_in(std::vector<std::string>& texts) {
  for (auto& text : texts) {
    if (text == LEFT_IN_INPUT) return &text;
  }
  return nullptr;
}

// The first of the texts that holds LEFT_IN_INPUT.
template <class... Texts>
std::string* left_in_any(Texts&... texts) {
  // The fold runs left to right and stops at the first hit, so the argument order is the search
  // order; without a hit `found` ends null.
  std::string* found = nullptr;
  (((found = left_in(texts)) != nullptr) || ...);
  return found;
}

// Lists each string and string list of PeerStatus; a new text member must be added here too, or a
// marker in it goes unseen.
std::string* left_in(PeerStatus& p) {
  return left_in_any(p.id, p.host_name, p.dns_name, p.os, p.ips, p.relay, p.cur_addr);
}

// Turns "pc.example.." into "pc.example" and "..." into an empty view; the text itself is
// untouched.
std::string_view without_trailing_dots(std::string_view name) {
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

}  // namespace

bool read_peer_status(JsonReader& r, PeerStatus& out) {
  return read_record(r, out, kPeerStatusForm);
}

bool read_status(JsonReader& r, Status& out) {
  return read_record(r, out, kStatusForm);
}

// Every text member of the record, the Peer list's and the User map's included.
std::string* text_left_in_input(Status& s) {
  if (auto* found = left_in_any(s.version, s.auth_url, s.ips, s.health, s.magic_dns_suffix)) {
    return found;
  }
  if (auto* found = s.self ? left_in(*s.self) : nullptr) return found;
  if (auto& tailnet = s.current_tailnet) {
    if (auto* found = left_in_any(tailnet->name, tailnet->magic_dns_suffix)) return found;
  }
  if (auto& exit_node = s.exit_node_status) {
    if (auto* found = left_in_any(exit_node->id, exit_node->ips)) return found;
  }
  for (auto& peer : s.peer) {
    if (auto* found = left_in(peer)) return found;
  }
  // Only the values are searched: a map's keys are const and could not be handed out for writing.
  for (auto& [name, user] : s.user) {
    if (auto* found = left_in_any(user.login_name, user.display_name)) return found;
  }
  return nullptr;
}

std::string_view PeerStatus::magic_dns_name() const {
  // A DNS name made only of dots counts as empty here, so it falls back to the host name just like
  // a missing one.
  const std::string_view name = without_trailing_dots(dns_name);
  return name.empty() ? std::string_view(host_name) : name;
}

std::string_view PeerStatus::short_name() const {
  const std::string_view base = magic_dns_name();
  // Without a dot, find answers npos and substr keeps the whole base. "pc.example." becomes the
  // base "pc.example" and then the label "pc".
  const std::string_view label = base.substr(0, base.find('.'));
  // A base that starts with a dot has no first label: the host name stands whole.
  return label.empty() ? std::string_view(host_name) : label;
}

}  // namespace rurored::localapi::types
