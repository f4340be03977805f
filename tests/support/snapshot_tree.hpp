/*
 * Builds an ordered JSON tree from a daemon::Snapshot. Small lambdas turn strings, lists, optional
 * strings and instants into JSON values; device, peers and settings are built first and then moved
 * into the outer object. Absent optional parts become null, so their keys are still present.
 */
#pragma once

// A snapshot as nlohmann's tree, built member by member apart from the program's writer: what
// the written text must read back to, and what nlohmann's own writer is measured on.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/daemon/snapshot.hpp"
#include "base/utf8.hpp"
#include "localapi/types/instant.hpp"

namespace rurored::testing_support {

// ordered_json keeps insertion order, so the order of the members below is the order in the dumped
// text. Moving a line changes the output.
inline nlohmann::ordered_json snapshot_tree(const daemon::Snapshot& s) {
  using Json = nlohmann::ordered_json;
  // nlohmann's dump() throws by default on a string that is not valid UTF-8, so snapshot text goes
  // through utf8::lossy first.
  const auto text = [](std::string_view value) { return Json(utf8::lossy(value)); };
  const auto optional_text = [&](const std::optional<std::string>& value) {
    // Null stands for an absent value only; a present but empty string stays "".
    return value ? text(*value) : Json(nullptr);
  };
  const auto texts = [&](const std::vector<std::string>& values) {
    // Starts as an array, since a default Json is null: an empty list has to give [] and not null.
    auto out = Json::array();
    for (const auto& value : values) out.push_back(text(value));
    return out;
  };
  const auto instant = [](const std::optional<localapi::types::Instant>& value) {
    return value ? Json(localapi::types::format_rfc3339_utc(*value)) : Json(nullptr);
  };
  Json device = nullptr;
  if (s.device) {
    const auto& d = *s.device;
    // nlohmann makes an object of a braced list only when every element is a pair that begins with
    // a string; one entry of another shape would turn the whole into an array.
    device = Json{{"name", text(d.name)},
                  {"dnsName", text(d.dnsName)},
                  {"ips", texts(d.ips)},
                  {"os", text(d.os)},
                  {"keyExpiry", instant(d.keyExpiry)},
                  {"keyExpiryDays", d.keyExpiryDays ? Json(*d.keyExpiryDays) : Json(nullptr)}};
  }
  // An explicit array for the same reason as in texts: without peers the member is [].
  auto peers = Json::array();
  for (const auto& p : s.peers) {
    peers.push_back(Json{{"id", text(p.id)},
                         {"name", text(p.name)},
                         {"dnsName", text(p.dnsName)},
                         {"ips", texts(p.ips)},
                         {"os", text(p.os)},
                         {"online", p.online},
                         {"exitNode", p.exitNode},
                         {"exitNodeOption", p.exitNodeOption},
                         {"lastSeen", instant(p.lastSeen)},
                         {"owner", text(p.owner)}});
  }
  Json settings = nullptr;
  if (s.settings) {
    const auto& t = *s.settings;
    settings = Json{{"controlUrl", text(t.controlUrl)}, {"controlUrlForeign", t.controlUrlForeign},
                    {"unattended", t.unattended},       {"acceptRoutes", t.acceptRoutes},
                    {"magicDns", t.magicDns},           {"wantRunning", t.wantRunning}};
  }
  // device, peers and settings are moved from here, so they must not be used afterwards.
  return Json{{"reachable", s.reachable},
              {"state", std::string(daemon::to_string(s.state))},
              {"backendState", text(s.backendState)},
              {"error", optional_text(s.error)},
              {"socket", text(s.socket)},
              {"version", text(s.version)},
              {"device", std::move(device)},
              {"networkName", text(s.networkName)},
              {"magicDnsSuffix", text(s.magicDnsSuffix)},
              {"peers", std::move(peers)},
              {"exitNodeId", text(s.exitNodeId)},
              {"settings", std::move(settings)},
              {"health", texts(s.health)},
              {"conflict", optional_text(s.conflict)},
              {"unattendedSupported", s.unattendedSupported}};
}

}  // namespace rurored::testing_support
