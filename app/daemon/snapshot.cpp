#include "app/daemon/snapshot.hpp"

#include <nlohmann/json.hpp>

#include "localapi/json_text.hpp"
#include "localapi/types/instant.hpp"

namespace rurored::daemon {

std::string_view to_string(ConnState state) {
  switch (state) {
    case ConnState::Ruroreded:
      return "connected";
    case ConnState::Starting:
      return "starting";
    case ConnState::SigningIn:
      return "signing-in";
    case ConnState::NeedsLogin:
      return "needs-login";
    case ConnState::NeedsApproval:
      return "needs-approval";
    case ConnState::Disconnected:
      return "disconnected";
    case ConnState::Unavailable:
      return "unavailable";
  }
  return "unavailable";
}

Snapshot initial_snapshot() {
  return Snapshot{};
}

namespace {

using Json = nlohmann::ordered_json;  // members in the order they are added

Json text(std::string_view value) {
  return localapi::json_string(value);
}

Json optional_text(const std::optional<std::string>& value) {
  return value ? text(*value) : Json(nullptr);
}

Json texts(const std::vector<std::string>& values) {
  auto out = Json::array();
  for (const auto& value : values) out.push_back(text(value));
  return out;
}

Json optional_instant(const std::optional<localapi::types::Instant>& value) {
  return value ? Json(localapi::types::format_rfc3339_utc(*value)) : Json(nullptr);
}

Json device_json(const Device& device) {
  Json out = Json::object();
  out["name"] = text(device.name);
  out["dnsName"] = text(device.dnsName);
  out["ips"] = texts(device.ips);
  out["os"] = text(device.os);
  out["keyExpiry"] = optional_instant(device.keyExpiry);
  out["keyExpiryDays"] = device.keyExpiryDays ? Json(*device.keyExpiryDays) : Json(nullptr);
  return out;
}

Json peer_json(const Peer& peer) {
  Json out = Json::object();
  out["id"] = text(peer.id);
  out["name"] = text(peer.name);
  out["dnsName"] = text(peer.dnsName);
  out["ips"] = texts(peer.ips);
  out["os"] = text(peer.os);
  out["online"] = peer.online;
  out["exitNode"] = peer.exitNode;
  out["exitNodeOption"] = peer.exitNodeOption;
  out["lastSeen"] = optional_instant(peer.lastSeen);
  out["owner"] = text(peer.owner);
  return out;
}

Json settings_json(const Settings& settings) {
  Json out = Json::object();
  out["controlUrl"] = text(settings.controlUrl);
  out["controlUrlForeign"] = settings.controlUrlForeign;
  out["unattended"] = settings.unattended;
  out["acceptRoutes"] = settings.acceptRoutes;
  out["magicDns"] = settings.magicDns;
  out["wantRunning"] = settings.wantRunning;
  return out;
}

}  // namespace

std::string to_json_text(const Snapshot& s) {
  Json out = Json::object();
  out["reachable"] = s.reachable;
  out["state"] = std::string(to_string(s.state));
  out["backendState"] = text(s.backendState);
  out["error"] = optional_text(s.error);
  out["socket"] = text(s.socket);
  out["version"] = text(s.version);
  out["device"] = s.device ? device_json(*s.device) : Json(nullptr);
  out["networkName"] = text(s.networkName);
  out["magicDnsSuffix"] = text(s.magicDnsSuffix);
  auto& peers = out["peers"] = Json::array();
  peers.get_ref<Json::array_t&>().reserve(s.peers.size());
  for (const auto& peer : s.peers) peers.push_back(peer_json(peer));
  out["exitNodeId"] = text(s.exitNodeId);
  out["settings"] = s.settings ? settings_json(*s.settings) : Json(nullptr);
  out["health"] = texts(s.health);
  out["conflict"] = optional_text(s.conflict);
  out["unattendedSupported"] = s.unattendedSupported;
  return localapi::json_text(out);
}

}  // namespace rurored::daemon
