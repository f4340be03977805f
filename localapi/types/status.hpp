#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "localapi/types/backend_state.hpp"
#include "localapi/types/instant.hpp"

namespace rurored::localapi::types {

// One user of the network (a value of the status record's User map).
struct UserProfile {
  std::int64_t id = 0;       // ID
  std::string login_name;    // LoginName
  std::string display_name;  // DisplayName

  friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

// The network this device belongs to (CurrentTailnet).
struct NetworkStatus {
  std::string name;                // Name
  std::string magic_dns_suffix;    // MagicDNSSuffix
  bool magic_dns_enabled = false;  // MagicDNSEnabled

  friend bool operator==(const NetworkStatus&, const NetworkStatus&) = default;
};

// The exit node in use (ExitNodeStatus).
struct ExitNodeStatus {
  std::string id;                // ID
  bool online = false;           // Online
  std::vector<std::string> ips;  // TailscaleIPs

  friend bool operator==(const ExitNodeStatus&, const ExitNodeStatus&) = default;
};

// One device: this one under Self, every other one in the Peer map.
struct PeerStatus {
  std::string id;                     // ID
  std::string host_name;              // HostName
  std::string dns_name;               // DNSName
  std::string os;                     // OS
  std::int64_t user_id = 0;           // UserID
  std::vector<std::string> ips;       // TailscaleIPs
  bool online = false;                // Online
  bool active = false;                // Active
  bool exit_node = false;             // ExitNode
  bool exit_node_option = false;      // ExitNodeOption
  bool expired = false;               // Expired
  std::optional<Instant> key_expiry;  // KeyExpiry
  std::optional<Instant> last_seen;   // LastSeen
  std::string relay;                  // Relay
  std::string cur_addr;               // CurAddr

  // First DNS label, falling back to the host name. A view into this record.
  [[nodiscard]] std::string_view short_name() const;
  // DNS name without trailing dots, falling back to the host name. A view into this record.
  [[nodiscard]] std::string_view magic_dns_name() const;

  friend bool operator==(const PeerStatus&, const PeerStatus&) = default;
};

// The daemon's status record.
struct Status {
  std::string version;                                 // Version
  BackendState backend_state = BackendState::NoState;  // BackendState
  std::string auth_url;                                // AuthURL
  std::vector<std::string> ips;                        // TailscaleIPs
  std::optional<PeerStatus> self;                      // Self
  std::vector<std::string> health;                     // Health
  std::string magic_dns_suffix;                        // MagicDNSSuffix
  std::optional<NetworkStatus> current_tailnet;        // CurrentTailnet
  // Peer: the map's values in the body's order (their names are not kept); a name given twice
  // keeps the later value.
  std::vector<PeerStatus> peer;
  std::unordered_map<std::string, UserProfile> user;  // User
  std::optional<ExitNodeStatus> exit_node_status;     // ExitNodeStatus

  friend bool operator==(const Status&, const Status&) = default;
};

}  // namespace rurored::localapi::types
