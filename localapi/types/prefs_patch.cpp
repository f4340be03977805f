/*
 * Turns preference edits and start options into the JSON sent to the daemon. Both leave out what
 * was not given, but a patch decides by whether an optional holds a value, while the start options
 * test their two strings for emptiness.
 */
#include "localapi/types/prefs_patch.hpp"

#include "localapi/json_text.hpp"

namespace rurored::localapi::types {

nlohmann::json PrefsPatch::to_json() const {
  auto out = nlohmann::json::object();
  // Presence is tested, not the value: `want_running` holding false still writes "WantRunning":
  // false and "WantRunningSet": true.
  if (control_url) {
    out["ControlURL"] = *control_url;
    out["ControlURLSet"] = true;
  }
  if (exit_node_id) {
    // Naming an exit node by id clears any chosen by address or automatically.
    out["ExitNodeID"] = *exit_node_id;
    out["ExitNodeIDSet"] = true;
    out["ExitNodeIP"] = "";
    out["ExitNodeIPSet"] = true;
    out["AutoExitNode"] = "";
    out["AutoExitNodeSet"] = true;
  }
  if (want_running) {
    out["WantRunning"] = *want_running;
    out["WantRunningSet"] = true;
  }
  if (route_all) {
    out["RouteAll"] = *route_all;
    out["RouteAllSet"] = true;
  }
  if (corp_dns) {
    out["CorpDNS"] = *corp_dns;
    out["CorpDNSSet"] = true;
  }
  if (force_daemon) {
    out["ForceDaemon"] = *force_daemon;
    out["ForceDaemonSet"] = true;
  }
  return out;
}

// Must name the same fields as to_json(), or a patch with something to send would count as empty.
bool PrefsPatch::is_empty() const {
  return !control_url && !exit_node_id && !want_running && !route_all && !corp_dns && !force_daemon;
}

std::string StartOptions::to_json_text() const {
  // ordered_json keeps insertion order, so the order of these statements is the order of the keys
  // in the text.
  auto out = nlohmann::ordered_json::object();
  if (!frontend_log_id.empty()) out["FrontendLogId"] = frontend_log_id;
  if (update_prefs) out["UpdatePrefs"] = nlohmann::ordered_json(*update_prefs);
  if (!auth_key.empty()) out["AuthKey"] = auth_key;
  return json_text(out);
}

}  // namespace rurored::localapi::types
