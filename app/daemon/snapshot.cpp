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

// Appends members in order. The keys of a record are distinct, so none is looked up first.
class Members {
 public:
  explicit Members(std::size_t count) { members().reserve(count); }
  Members& add(const char* key, Json value) {
    members().emplace_back(key, std::move(value));
    return *this;
  }
  Json done() { return std::move(object_); }

 private:
  Json::object_t& members() { return object_.get_ref<Json::object_t&>(); }
  Json object_ = Json::object();
};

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
  return Members(6)
      .add("name", text(device.name))
      .add("dnsName", text(device.dnsName))
      .add("ips", texts(device.ips))
      .add("os", text(device.os))
      .add("keyExpiry", optional_instant(device.keyExpiry))
      .add("keyExpiryDays", device.keyExpiryDays ? Json(*device.keyExpiryDays) : Json(nullptr))
      .done();
}

Json peer_json(const Peer& peer) {
  return Members(10)
      .add("id", text(peer.id))
      .add("name", text(peer.name))
      .add("dnsName", text(peer.dnsName))
      .add("ips", texts(peer.ips))
      .add("os", text(peer.os))
      .add("online", peer.online)
      .add("exitNode", peer.exitNode)
      .add("exitNodeOption", peer.exitNodeOption)
      .add("lastSeen", optional_instant(peer.lastSeen))
      .add("owner", text(peer.owner))
      .done();
}

Json settings_json(const Settings& settings) {
  return Members(6)
      .add("controlUrl", text(settings.controlUrl))
      .add("controlUrlForeign", settings.controlUrlForeign)
      .add("unattended", settings.unattended)
      .add("acceptRoutes", settings.acceptRoutes)
      .add("magicDns", settings.magicDns)
      .add("wantRunning", settings.wantRunning)
      .done();
}

}  // namespace

std::string to_json_text(const Snapshot& s) {
  auto peers = Json::array();
  peers.get_ref<Json::array_t&>().reserve(s.peers.size());
  for (const auto& peer : s.peers) peers.push_back(peer_json(peer));
  return localapi::json_text(
      Members(15)
          .add("reachable", s.reachable)
          .add("state", std::string(to_string(s.state)))
          .add("backendState", text(s.backendState))
          .add("error", optional_text(s.error))
          .add("socket", text(s.socket))
          .add("version", text(s.version))
          .add("device", s.device ? device_json(*s.device) : Json(nullptr))
          .add("networkName", text(s.networkName))
          .add("magicDnsSuffix", text(s.magicDnsSuffix))
          .add("peers", std::move(peers))
          .add("exitNodeId", text(s.exitNodeId))
          .add("settings", s.settings ? settings_json(*s.settings) : Json(nullptr))
          .add("health", texts(s.health))
          .add("conflict", optional_text(s.conflict))
          .add("unattendedSupported", s.unattendedSupported)
          .done());
}

}  // namespace rurored::daemon
