/*
 * Reads the user, network and exit-node parts of a status from JSON. Each record has a key table,
 * a switch that reads the value at a key's index, and a constant form that ties both to the record
 * type. The public functions hand that form to read_record, which accepts an object or an array.
 * The index is the only link between table and switch, so the two must change together.
 */
#include <array>

#include "localapi/types/field_readers.hpp"
#include "localapi/types/record_reader.hpp"
#include "localapi/types/record_readers.hpp"

// The three small parts of the status record.
namespace rurored::localapi::types {
namespace {

// For example, the array [7,"a","b"] reads as id 7, login name "a" and display name "b";
// reordering the table without the switch would fill the wrong members.
constexpr std::array<std::string_view, 3> kUserProfileKeys = {"ID", "LoginName", "DisplayName"};

bool read_user_profile_field(JsonReader& r, UserProfile& u, std::size_t index) {
  switch (index) {
    case 0:
      return read_i64(r, u.id);
    case 1:
      return read_text(r, u.login_name);
    case 2:
      return read_text(r, u.display_name);
    // Not reached while each index of the table has a case; a key added without one fails the
    // whole read here.
    default:
      return false;
  }
}

constexpr std::array<std::string_view, 3> kNetworkStatusKeys = {"Name", "MagicDNSSuffix",
                                                                "MagicDNSEnabled"};

bool read_network_status_field(JsonReader& r, NetworkStatus& n, std::size_t index) {
  switch (index) {
    case 0:
      return read_text(r, n.name);
    case 1:
      return read_text(r, n.magic_dns_suffix);
    case 2:
      return read_bool(r, n.magic_dns_enabled);
    default:
      return false;
  }
}

constexpr std::array<std::string_view, 3> kExitNodeStatusKeys = {"ID", "Online", "TailscaleIPs"};

bool read_exit_node_status_field(JsonReader& r, ExitNodeStatus& e, std::size_t index) {
  switch (index) {
    case 0:
      return read_text(r, e.id);
    case 1:
      return read_bool(r, e.online);
    case 2:
      return null_default(r, e.ips, read_text_list);
    default:
      return false;
  }
}

constexpr RecordForm<UserProfile> kUserProfileForm{"struct UserProfile", kUserProfileKeys,
                                                   read_user_profile_field};
constexpr RecordForm<NetworkStatus> kNetworkStatusForm{"struct NetworkStatus", kNetworkStatusKeys,
                                                       read_network_status_field};
constexpr RecordForm<ExitNodeStatus> kExitNodeStatusForm{
    "struct ExitNodeStatus", kExitNodeStatusKeys, read_exit_node_status_field};

}  // namespace

// Members whose keys are absent are not reset, so `out` should arrive freshly constructed.
bool read_user_profile(JsonReader& r, UserProfile& out) {
  return read_record(r, out, kUserProfileForm);
}

bool read_network_status(JsonReader& r, NetworkStatus& out) {
  return read_record(r, out, kNetworkStatusForm);
}

bool read_exit_node_status(JsonReader& r, ExitNodeStatus& out) {
  return read_record(r, out, kExitNodeStatusForm);
}

}  // namespace rurored::localapi::types
