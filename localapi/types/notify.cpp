/*
 * Decodes one notification message by pairing a key table with a switch that reads the matching
 * member. read_notify() hands both to read_record() as a single form, and the switch passes the
 * reader and the target member to a helper suited to its type. State, preferences and status go
 * through typed readers, while members such as "SelfChange" or "Health" stay generic JSON.
 */
#include "localapi/types/notify.hpp"

#include <array>

#include "localapi/types/field_readers.hpp"
#include "localapi/types/record_reader.hpp"
#include "localapi/types/record_readers.hpp"

namespace rurored::localapi::types {
namespace {

// The position of a key is its case number in read_notify_field(): "State" is 4 and fills `state`.
// Inserting a key in the middle shifts the cases after it.
constexpr std::array<std::string_view, 13> kNotifyKeys = {
    "Version",      "SessionID",    "ErrMessage",       "LoginFinished",
    "State",        "Prefs",        "BrowseToURL",      "SelfChange",
    "PeersChanged", "PeersRemoved", "PeerChangedPatch", "InitialStatus",
    "Health",
};

bool read_notify_field(JsonReader& r, Notify& n, std::size_t index) {
  switch (index) {
    case 0:
      return read_text(r, n.version);
    case 1:
      return read_text(r, n.session_id);
    case 2:
      return read_optional_text(r, n.err_message);
    case 3:
      return read_optional_value(r, n.login_finished);
    case 4:
      return read_optional(r, n.state, read_backend_state);
    case 5:
      return read_optional(r, n.prefs, read_prefs);
    case 6:
      return read_optional_text(r, n.browse_to_url);
    case 7:
      return read_optional_value(r, n.self_change);
    case 8:
      return read_optional_value_list(r, n.peers_changed);
    case 9:
      return read_optional_value_list(r, n.peers_removed);
    case 10:
      return read_optional_value_list(r, n.peer_changed_patch);
    case 11:
      return read_optional(r, n.initial_status, read_status);
    case 12:
      return read_optional_value(r, n.health);
    // The 13 keys take indexes 0 to 12; another index returns false without recording a failure in
    // the reader.
    default:
      return false;
  }
}

constexpr RecordForm<Notify> kNotifyForm{"struct Notify", kNotifyKeys, read_notify_field};

}  // namespace

bool read_notify(JsonReader& r, Notify& out) {
  return read_record(r, out, kNotifyForm);
}

}  // namespace rurored::localapi::types
