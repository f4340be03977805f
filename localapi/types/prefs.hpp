#pragma once

#include <string>

namespace rurored::localapi::types {

// The daemon's preferences, as GET and PATCH /localapi/v0/prefs answer them.
// Members are in the daemon's key order, which is also the array form's element order.
struct Prefs {
  std::string control_url;                  // ControlURL
  bool route_all = false;                   // RouteAll
  std::string exit_node_id;                 // ExitNodeID
  bool exit_node_allow_lan_access = false;  // ExitNodeAllowLanAccess
  bool corp_dns = false;                    // CorpDNS
  bool want_running = false;                // WantRunning
  bool logged_out = false;                  // LoggedOut
  std::string hostname;                     // Hostname (small n)
  bool force_daemon = false;                // ForceDaemon

  friend bool operator==(const Prefs&, const Prefs&) = default;
};

}  // namespace rurored::localapi::types
