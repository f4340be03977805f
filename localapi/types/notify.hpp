#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "localapi/types/backend_state.hpp"
#include "localapi/types/prefs.hpp"
#include "localapi/types/status.hpp"

namespace rurored::localapi::types {

// One message of the daemon's notification bus. Most members matter only by being present.
struct Notify {
  std::string version;                                            // Version
  std::string session_id;                                         // SessionID
  std::optional<std::string> err_message;                         // ErrMessage
  std::optional<nlohmann::json> login_finished;                   // LoginFinished
  std::optional<BackendState> state;                              // State
  std::optional<Prefs> prefs;                                     // Prefs
  std::optional<std::string> browse_to_url;                       // BrowseToURL
  std::optional<nlohmann::json> self_change;                      // SelfChange
  std::optional<std::vector<nlohmann::json>> peers_changed;       // PeersChanged
  std::optional<std::vector<nlohmann::json>> peers_removed;       // PeersRemoved
  std::optional<std::vector<nlohmann::json>> peer_changed_patch;  // PeerChangedPatch
  std::optional<Status> initial_status;                           // InitialStatus
  std::optional<nlohmann::json> health;                           // Health

  friend bool operator==(const Notify&, const Notify&) = default;
};

}  // namespace rurored::localapi::types
