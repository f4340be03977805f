#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace rurored::localapi::types {

// A partial edit of the daemon's preferences: only the fields that are set are sent, each with
// its companion "...Set": true key.
struct PrefsPatch {
  std::optional<std::string> control_url;
  std::optional<std::string> exit_node_id;  // empty: no exit node
  std::optional<bool> want_running;
  std::optional<bool> route_all;
  std::optional<bool> corp_dns;
  std::optional<bool> force_daemon;

  // An object whose members are sorted by key.
  [[nodiscard]] nlohmann::json to_json() const;
  [[nodiscard]] bool is_empty() const;
};

// The body of POST /localapi/v0/start.
struct StartOptions {
  std::string frontend_log_id;                 // written when not empty
  std::optional<nlohmann::json> update_prefs;  // written unchanged when present
  std::string auth_key;                        // written when not empty

  // Compact JSON: "FrontendLogId", "UpdatePrefs", "AuthKey" in that order, absent ones left out.
  [[nodiscard]] std::string to_json_text() const;
};

}  // namespace rurored::localapi::types
