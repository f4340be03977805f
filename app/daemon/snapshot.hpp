#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "localapi/types/instant.hpp"

namespace rurored::daemon {

// The connection state shown by every view; written in JSON as its text.
enum class ConnState {
  Ruroreded,      // "connected": the daemon is running
  Starting,       // "starting": no state yet, or starting
  SigningIn,      // "signing-in": login needed while a sign-in of this application runs
  NeedsLogin,     // "needs-login"
  NeedsApproval,  // "needs-approval": an administrator must approve the device
  Disconnected,   // "disconnected": stopped, or in use by another user
  Unavailable,    // "unavailable": the status call failed, or no refresh yet
};

[[nodiscard]] std::string_view to_string(ConnState state);

// Member names are the JSON keys, in JSON order.

// This device.
struct Device {
  std::string name;
  std::string dnsName;
  std::vector<std::string> ips;
  std::string os;
  std::optional<localapi::types::Instant> keyExpiry;
  std::optional<std::int64_t> keyExpiryDays;  // a started day counts whole; 0 once due

  friend bool operator==(const Device&, const Device&) = default;
};

// One other device.
struct Peer {
  std::string id;
  std::string name;
  std::string dnsName;
  std::vector<std::string> ips;
  std::string os;
  bool online = false;
  bool exitNode = false;        // the exit node in use
  bool exitNodeOption = false;  // may be chosen as exit node
  std::optional<localapi::types::Instant> lastSeen;
  std::string owner;  // display name, else login name, else empty

  friend bool operator==(const Peer&, const Peer&) = default;
};

// The daemon's switches.
struct Settings {
  std::string controlUrl;  // as the daemon stores it
  bool controlUrlForeign = false;
  bool unattended = false;
  bool acceptRoutes = false;
  bool magicDns = false;
  bool wantRunning = false;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The one status model that the tray and the page show. A default-constructed Snapshot is the
// initial snapshot.
struct Snapshot {
  bool reachable = false;
  ConnState state = ConnState::Unavailable;
  std::string backendState;
  std::optional<std::string> error;
  std::string socket;
  std::string version;
  std::optional<Device> device;
  std::string networkName;
  std::string magicDnsSuffix;
  std::vector<Peer> peers;  // display order
  std::string exitNodeId;
  std::optional<Settings> settings;
  std::vector<std::string> health;
  std::optional<std::string> conflict;
  bool unattendedSupported = false;

  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// The stored snapshot before the first refresh: unreachable, "unavailable", everything empty.
[[nodiscard]] Snapshot initial_snapshot();

// The bytes of all the texts the snapshot holds: its JSON text is never shorter.
[[nodiscard]] std::size_t held_text_size(const Snapshot& snapshot);

// Compact JSON with all fifteen keys in order and null for absent values, written straight to
// text.
[[nodiscard]] std::string to_json_text(const Snapshot& snapshot);

}  // namespace rurored::daemon
