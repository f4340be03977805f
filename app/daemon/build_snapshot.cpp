#include "app/daemon/build_snapshot.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include "app/daemon/texts.hpp"
#include "base/utf8.hpp"

namespace rurored::daemon {

namespace {

using localapi::types::BackendState;
using localapi::types::PeerStatus;
using localapi::types::Status;

ConnState state_of(BackendState backend, bool signing_in) {
  switch (backend) {
    case BackendState::NoState:
    case BackendState::Starting:
      return ConnState::Starting;
    case BackendState::InUseOtherUser:
    case BackendState::Stopped:
      return ConnState::Disconnected;
    case BackendState::NeedsLogin:
      return signing_in ? ConnState::SigningIn : ConnState::NeedsLogin;
    case BackendState::NeedsMachineAuth:
      return ConnState::NeedsApproval;
    case BackendState::Running:
      return ConnState::Ruroreded;
  }
  return ConnState::Unavailable;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The MagicDNS name, moved out of the record instead of copied (the record is used up).
std::string take_magic_dns_name(PeerStatus& p) {
  const std::string_view name = p.magic_dns_name();
  if (name.data() == p.dns_name.data()) {
    p.dns_name.resize(name.size());
    return std::move(p.dns_name);
  }
  return std::move(p.host_name);
}

std::optional<Device> make_device(Status& status, localapi::types::Instant now) {
  if (!status.self) return std::nullopt;
  PeerStatus& self = *status.self;
  Device device;
  device.name = self.short_name();
  device.dnsName = take_magic_dns_name(self);
  device.ips = !self.ips.empty() ? std::move(self.ips) : std::move(status.ips);
  device.os = std::move(self.os);
  device.keyExpiry = self.key_expiry;
  if (self.key_expiry) device.keyExpiryDays = key_expiry_days(*self.key_expiry, now);
  return device;
}

// Owners by user id, looked up through the User map once per id rather than once per peer.
class Owners {
 public:
  explicit Owners(const Status& status) : status_(status) {}

  const std::string& of(std::int64_t user_id) {
    const auto [slot, inserted] = cache_.try_emplace(user_id, nullptr);
    if (inserted) slot->second = lookup(user_id);
    return slot->second != nullptr ? *slot->second : empty_;
  }

 private:
  const std::string* lookup(std::int64_t user_id) const {
    const auto user = status_.user.find(std::to_string(user_id));
    if (user == status_.user.end()) return nullptr;
    return !user->second.display_name.empty() ? &user->second.display_name
                                              : &user->second.login_name;
  }

  const Status& status_;
  std::unordered_map<std::int64_t, const std::string*> cache_;
  const std::string empty_;
};

// A text of a record for the snapshot. A short one is copied: the snapshot's texts are then
// allocated side by side in display order, the order in which writing its text and freeing it
// later walk them. A long one is moved, so that a huge text is never held twice.
std::string settle(std::string& text) {
  constexpr std::size_t kCopiedUpTo = 4096;
  if (text.size() <= kCopiedUpTo) return text;
  return std::move(text);
}

std::vector<std::string> settle(std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (std::string& text : texts) out.push_back(settle(text));
  return out;
}

// The MagicDNS name the same way: copied when short, else moved out of the record.
std::string settle_magic_dns_name(PeerStatus& p) {
  const std::string_view name = p.magic_dns_name();
  if (name.size() <= 4096) return std::string(name);
  return take_magic_dns_name(p);
}

// Fills a peer from its record, whose long texts it takes.
void fill_peer(Peer& peer, PeerStatus& q, Owners& owners) {
  peer.id = settle(q.id);
  // The names are views into q: take them before anything is moved out of it.
  peer.name = q.short_name();
  peer.dnsName = settle_magic_dns_name(q);
  peer.ips = settle(q.ips);
  peer.os = settle(q.os);
  peer.online = q.online;
  peer.exitNode = q.exit_node;
  peer.exitNodeOption = q.exit_node_option;
  peer.lastSeen = q.last_seen;
  peer.owner = owners.of(q.user_id);
}

void prefetch_record(const PeerStatus& q) {
  const char* const begin = reinterpret_cast<const char*>(&q);
  for (std::size_t at = 0; at < sizeof q; at += 64) __builtin_prefetch(begin + at);
}

void prefetch_texts(const PeerStatus& q) {
  __builtin_prefetch(q.dns_name.data());
  __builtin_prefetch(q.ips.data());
}

// Appends the lower-cased `name` to `out`, ASCII without a text of its own.
void append_lowered(std::string& out, std::string_view name) {
  if (!is_ascii(name)) {
    out += unicode_lower(name);
    return;
  }
  for (const char c : name) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Online first, then lower-cased name, then id; each key made once, not per comparison. The
// records are put in order by small keys that sit together, so the sort visits no record, and
// each peer is then built in display order.
std::vector<Peer> sorted_peers(Status& status) {
  // Every lowered name in one text, so that making the keys allocates about once. A key is small
  // and holds whether the peer is offline and the head of its name as one number, which decides
  // most comparisons in one step; the rest of what comparing needs lies beside it, by place.
  __extension__ using Order = unsigned __int128;
  struct Key {
    Order order;          // offline first bit, then the lowered name's first 127 bits big-endian
    std::uint32_t place;  // of the record in status.peer: a body holds far fewer than 2^32
  };
  struct Name {
    std::size_t begin;  // of the lowered name in `lowered`
    std::size_t size;
  };
  constexpr std::size_t kNameGuess = 16;  // a device name's first label, as room to start with
  std::string lowered;
  lowered.reserve(status.peer.size() * kNameGuess);
  std::vector<Name> names;
  names.reserve(status.peer.size());
  std::vector<Key> keys;
  keys.reserve(status.peer.size());
  for (const PeerStatus& q : status.peer) {
    const std::size_t begin = lowered.size();
    append_lowered(lowered, q.short_name());
    const Name name{begin, lowered.size() - begin};
    std::array<unsigned char, 16> head{};  // zero after the name's end
    std::copy_n(lowered.data() + begin, std::min(name.size, head.size()), head.begin());
    Order order = 0;
    for (const unsigned char byte : head) order = order << 8 | byte;
    order = order >> 1 | Order{q.online ? 0u : 1u} << 127;
    keys.push_back({order, static_cast<std::uint32_t>(names.size())});
    names.push_back(name);
  }
  // Peers equal in all three keys have no defined order, so the sort need not be stable. Orders
  // that differ rank their peers as the state and the names' bytes do; equal ones leave it to the
  // whole names and then the ids.
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.order != b.order) return a.order < b.order;
    const Name& x = names[a.place];
    const Name& y = names[b.place];
    const std::string_view all(lowered);
    const int c = all.substr(x.begin, x.size).compare(all.substr(y.begin, y.size));
    if (c != 0) return c < 0;
    return status.peer[a.place].id < status.peer[b.place].id;
  });

  Owners owners(status);
  std::vector<Peer> peers;
  peers.reserve(keys.size());
  // The records are visited in display order, which is no order in memory: each is asked for a
  // few peers ahead, and the texts it points to once it has come.
  constexpr std::size_t kRecordsAhead = 8;
  constexpr std::size_t kTextsAhead = 4;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i + kRecordsAhead < keys.size())
      prefetch_record(status.peer[keys[i + kRecordsAhead].place]);
    if (i + kTextsAhead < keys.size()) prefetch_texts(status.peer[keys[i + kTextsAhead].place]);
    fill_peer(peers.emplace_back(), status.peer[keys[i].place], owners);
  }
  return peers;
}

std::string exit_node_id(const std::optional<localapi::types::Prefs>& prefs, const Status& status) {
  if (prefs && !prefs->exit_node_id.empty()) return prefs->exit_node_id;
  if (status.exit_node_status) return status.exit_node_status->id;
  return {};
}

Settings make_settings(localapi::types::Prefs& prefs) {
  Settings settings;
  settings.controlUrlForeign = !is_default_control_url(prefs.control_url);
  settings.controlUrl = std::move(prefs.control_url);
  settings.unattended = prefs.force_daemon;
  settings.acceptRoutes = prefs.route_all;
  settings.magicDns = prefs.corp_dns;
  settings.wantRunning = prefs.want_running;
  return settings;
}

// The snapshot of a failed status call: only the failure, the socket and the conflict.
Snapshot unavailable(std::string socket, const localapi::Error& failure,
                     std::optional<std::string> conflict) {
  Snapshot s;
  s.reachable = failure.kind != localapi::ErrorKind::Unreachable;
  s.state = ConnState::Unavailable;
  s.error = err_text(failure);
  s.socket = std::move(socket);
  s.conflict = std::move(conflict);
  return s;
}

}  // namespace

Snapshot build_snapshot(std::string socket,
                        std::expected<localapi::types::Status, localapi::Error> status,
                        std::optional<localapi::types::Prefs> prefs, bool signing_in,
                        std::optional<std::string> error, std::optional<std::string> conflict,
                        localapi::types::Instant now) {
  if (!status) return unavailable(std::move(socket), status.error(), std::move(conflict));
  Status& st = *status;

  Snapshot s;
  s.reachable = true;
  s.state = state_of(st.backend_state, signing_in);
  s.backendState = localapi::types::to_string(st.backend_state);
  s.error = st.backend_state == BackendState::InUseOtherUser
                ? std::optional<std::string>(IN_USE_TEXT)
                : std::move(error);
  s.socket = std::move(socket);
  s.version = std::move(st.version);
  s.device = make_device(st, now);
  if (st.current_tailnet) s.networkName = std::move(st.current_tailnet->name);
  if (!st.magic_dns_suffix.empty()) {
    s.magicDnsSuffix = std::move(st.magic_dns_suffix);
  } else if (st.current_tailnet) {
    s.magicDnsSuffix = std::move(st.current_tailnet->magic_dns_suffix);
  }
  s.peers = sorted_peers(st);
  s.exitNodeId = exit_node_id(prefs, st);
  if (prefs) s.settings = make_settings(*prefs);
  s.health = std::move(st.health);
  s.conflict = std::move(conflict);
  s.unattendedSupported = false;
  return s;
}

std::string err_text(const localapi::Error& error) {
  if (error.kind == localapi::ErrorKind::Api && error.status_code == 403) {
    return std::string(PERMISSION_TEXT);
  }
  return error.text();
}

bool is_default_control_url(std::string_view url) {
  url = utf8::trim(url);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  if (url.empty()) return true;
  std::string lowered(url);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lowered == DEFAULT_CONTROL_URL) return true;
  return std::find(std::begin(UPSTREAM_CONTROL_URLS), std::end(UPSTREAM_CONTROL_URLS), lowered) !=
         std::end(UPSTREAM_CONTROL_URLS);
}

std::int64_t key_expiry_days(localapi::types::Instant expiry, localapi::types::Instant now) {
  // Whole seconds of expiry - now, truncated toward zero, without a nanosecond total (which
  // would overflow for far-off years). A difference beyond 64 bits saturates.
  std::int64_t seconds = 0;
  if (__builtin_sub_overflow(expiry.unix_seconds, now.unix_seconds, &seconds)) {
    seconds = expiry.unix_seconds > now.unix_seconds ? std::numeric_limits<std::int64_t>::max()
                                                     : std::numeric_limits<std::int64_t>::min();
  }
  const std::int64_t nanos = static_cast<std::int64_t>(expiry.nanos) - now.nanos;
  if (seconds > 0 && nanos < 0) --seconds;
  if (seconds < 0 && nanos > 0) ++seconds;
  if (seconds <= 0) return 0;
  constexpr std::int64_t kDay = 86400;
  return seconds / kDay + (seconds % kDay != 0 ? 1 : 0);  // rounded up without overflow
}

std::string unicode_lower(std::string_view text) {
  if (is_ascii(text)) {
    // The root locale maps ASCII letters only to ASCII letters, one to one.
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  int32_t utf16_length = 0;
  std::u16string utf16(text.size(), u'\0');  // never more UTF-16 units than UTF-8 bytes
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::string(text);
  utf16.resize(static_cast<std::size_t>(utf16_length));

  // Lower-casing may lengthen the text (U+0130 becomes two code points); retry once at the
  // size ICU asks for.
  std::u16string lowered(utf16.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()),
                                   utf16.data(), static_cast<int32_t>(utf16.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lowered.assign(static_cast<std::size_t>(n), u'\0');
      continue;
    }
    if (U_SUCCESS(status)) lowered.resize(static_cast<std::size_t>(n));
    break;
  }
  if (U_FAILURE(status)) return std::string(text);

  status = U_ZERO_ERROR;
  std::string out(lowered.size() * 3, '\0');  // at most three UTF-8 bytes per UTF-16 unit
  int32_t out_length = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, lowered.data(),
              static_cast<int32_t>(lowered.size()), &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

}  // namespace rurored::daemon
