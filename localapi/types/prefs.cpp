/*
 * Decodes the daemon's preferences from a table of nine keys and a switch that reads the matching
 * text or boolean member. read_prefs() passes both to read_record() as one form, and the
 * notification decoder uses it for its nested "Prefs" member.
 */
#include "localapi/types/prefs.hpp"

#include <array>

#include "localapi/types/field_readers.hpp"
#include "localapi/types/record_reader.hpp"
#include "localapi/types/record_readers.hpp"

namespace rurored::localapi::types {
namespace {

// Order matters twice: it gives the case numbers below, so "CorpDNS" at 4 fills `corp_dns`, and it
// is the element order of the array form.
constexpr std::array<std::string_view, 9> kPrefsKeys = {
    "ControlURL", "RouteAll", "ExitNodeID",  "ExitNodeAllowLanAccess", "CorpDNS", "WantRunning",
    "LoggedOut",  "Hostname", "ForceDaemon",
};

bool read_prefs_field(JsonReader& r, Prefs& p, std::size_t index) {
  switch (index) {
    case 0:
      return read_text(r, p.control_url);
    case 1:
      return read_bool(r, p.route_all);
    case 2:
      return read_text(r, p.exit_node_id);
    case 3:
      return read_bool(r, p.exit_node_allow_lan_access);
    case 4:
      return read_bool(r, p.corp_dns);
    case 5:
      return read_bool(r, p.want_running);
    case 6:
      return read_bool(r, p.logged_out);
    case 7:
      return read_text(r, p.hostname);
    case 8:
      return read_bool(r, p.force_daemon);
    default:
      return false;
  }
}

constexpr RecordForm<Prefs> kPrefsForm{"struct Prefs", kPrefsKeys, read_prefs_field};

}  // namespace

bool read_prefs(JsonReader& r, Prefs& out) {
  return read_record(r, out, kPrefsForm);
}

}  // namespace rurored::localapi::types
