#pragma once

#include "localapi/types/error_json.hpp"
#include "localapi/types/json_reader.hpp"
#include "localapi/types/notify.hpp"
#include "localapi/types/prefs.hpp"
#include "localapi/types/status.hpp"

// The reader of each daemon record, at the cursor of a running reader. Used for records nested in
// other records and by the top-level decodes; no whitespace check follows them.
namespace rurored::localapi::types {

[[nodiscard]] bool read_prefs(JsonReader& r, Prefs& out);
[[nodiscard]] bool read_user_profile(JsonReader& r, UserProfile& out);
[[nodiscard]] bool read_network_status(JsonReader& r, NetworkStatus& out);
[[nodiscard]] bool read_exit_node_status(JsonReader& r, ExitNodeStatus& out);
[[nodiscard]] bool read_peer_status(JsonReader& r, PeerStatus& out);
[[nodiscard]] bool read_status(JsonReader& r, Status& out);
// The text of a status read with leave_in_input that holds LEFT_IN_INPUT, if one still does.
[[nodiscard]] std::string* text_left_in_input(Status& status);
[[nodiscard]] bool read_notify(JsonReader& r, Notify& out);
[[nodiscard]] bool read_error_json(JsonReader& r, ErrorJson& out);

}  // namespace rurored::localapi::types
