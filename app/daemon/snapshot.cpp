/*
 * Serializes a snapshot to JSON and measures the text it holds. The write helpers append to one
 * shared JsonWriter, so the order of calls is the order of the output. One size calculation serves
 * two purposes: with zero overheads it counts the held bytes, which the refresh compares with its
 * limit before serializing, and with real overheads it estimates the JSON length for the initial
 * allocation. The keys are literals, so renaming a member does not rename its key, and a new text
 * member has to be added to the size calculation as well as to the writer.
 */
#include "app/daemon/snapshot.hpp"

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
  // Reached only for a value outside the enumerators. With no default case above, compilers can
  // warn when a new state is left out.
  return "unavailable";
}

Snapshot initial_snapshot() {
  return Snapshot{};
}

namespace {

using localapi::JsonWriter;

// Writes the value alone, after the caller has written the key. An absent text becomes null, while
// an empty one stays an empty string.
void write_optional_text(JsonWriter& w, const std::optional<std::string>& value) {
  value ? w.string(*value) : w.null();
}

void write_texts(JsonWriter& w, const std::vector<std::string>& values) {
  w.begin_array();
  for (const auto& value : values) w.string(value);
  w.end_array();
}

void write_optional_instant(JsonWriter& w, const std::optional<localapi::types::Instant>& value) {
  localapi::types::Rfc3339Buffer buffer;
  value ? w.string(localapi::types::format_rfc3339_utc(*value, buffer)) : w.null();
}

void write_device(JsonWriter& w, const Device& device) {
  w.begin_object();
  w.key("name").string(device.name);
  w.key("dnsName").string(device.dnsName);
  w.key("ips");
  write_texts(w, device.ips);
  w.key("os").string(device.os);
  w.key("keyExpiry");
  write_optional_instant(w, device.keyExpiry);
  w.key("keyExpiryDays");
  // The test is for presence, not for zero: a key that is already due has 0 days and is written as
  // 0, not null.
  device.keyExpiryDays ? w.integer(*device.keyExpiryDays) : w.null();
  w.end_object();
}

void write_peer(JsonWriter& w, const Peer& peer) {
  w.begin_object();
  w.key("id").string(peer.id);
  w.key("name").string(peer.name);
  w.key("dnsName").string(peer.dnsName);
  w.key("ips");
  write_texts(w, peer.ips);
  w.key("os").string(peer.os);
  w.key("online").boolean(peer.online);
  w.key("exitNode").boolean(peer.exitNode);
  w.key("exitNodeOption").boolean(peer.exitNodeOption);
  w.key("lastSeen");
  write_optional_instant(w, peer.lastSeen);
  w.key("owner").string(peer.owner);
  w.end_object();
}

void write_settings(JsonWriter& w, const Settings& settings) {
  w.begin_object();
  w.key("controlUrl").string(settings.controlUrl);
  w.key("controlUrlForeign").boolean(settings.controlUrlForeign);
  w.key("unattended").boolean(settings.unattended);
  w.key("acceptRoutes").boolean(settings.acceptRoutes);
  w.key("magicDns").boolean(settings.magicDns);
  w.key("wantRunning").boolean(settings.wantRunning);
  w.end_object();
}

// The texts' bytes with a quoted list element's punctuation (`kListItem` each) counted.
template <std::size_t kListItem>
std::size_t texts_size(const std::vector<std::string>& texts) {
  // With 3 bytes per item, for two quotes and a comma, texts of 10 and 20 bytes give 36; with 0
  // they give 30. The last item has no comma, so the estimate runs one byte high.
  std::size_t size = 0;
  for (const auto& text : texts) size += text.size() + kListItem;
  return size;
}

// The snapshot's texts, with `kListItem` bytes of punctuation per list element and `kPeer` bytes
// of names, punctuation and instant per peer.
template <std::size_t kListItem, std::size_t kPeer>
std::size_t texts_and_punctuation(const Snapshot& s) {
  // The state is left out because its text is a constant, not something the snapshot holds.
  std::size_t size = s.backendState.size() + s.socket.size() + s.version.size() +
                     s.networkName.size() + s.magicDnsSuffix.size() + s.exitNodeId.size() +
                     texts_size<kListItem>(s.health);
  if (s.error) size += s.error->size();
  if (s.conflict) size += s.conflict->size();
  if (s.settings) size += s.settings->controlUrl.size();
  if (s.device) {
    size += s.device->name.size() + s.device->dnsName.size() + s.device->os.size() +
            texts_size<kListItem>(s.device->ips);
  }
  for (const auto& peer : s.peers) {
    // An instant is not a held text, so its 28 bytes count only in the estimate. Take a peer with
    // a last-seen time, 32 bytes of names and other texts, and one 10-byte address: it adds 42
    // bytes to the held size, but 164 + 32 + 28 + 13 = 237 to the estimate.
    size += kPeer + peer.id.size() + peer.name.size() + peer.dnsName.size() + peer.os.size() +
            peer.owner.size() + (kPeer > 0 && peer.lastSeen ? 28 : 0) +
            texts_size<kListItem>(peer.ips);
  }
  return size;
}

// The text's size when nothing needs escaping, so that it is allocated once: a huge text from the
// daemon is then never copied while the snapshot is written.
std::size_t expected_size(const Snapshot& s) {
  constexpr std::size_t kPeerKeys = 164;  // member names and punctuation of one peer
  constexpr std::size_t kFixed = 1024;    // the other names, punctuation, numbers and instants
  // An empty snapshot still reserves 1024 bytes. Escaping can push the real text past the
  // estimate, since a quote or a line break takes more than one byte in JSON.
  return kFixed + texts_and_punctuation<3, kPeerKeys>(s);
}

}  // namespace

std::size_t held_text_size(const Snapshot& s) {
  return texts_and_punctuation<0, 0>(s);
}

std::string to_json_text(const Snapshot& s) {
  JsonWriter w(expected_size(s));
  w.begin_object();
  w.key("reachable").boolean(s.reachable);
  w.key("state").string(to_string(s.state));
  w.key("backendState").string(s.backendState);
  w.key("error");
  write_optional_text(w, s.error);
  w.key("socket").string(s.socket);
  w.key("version").string(s.version);
  w.key("device");
  // An absent device or settings object keeps its key with a null value, so a reader finds the
  // same top-level keys in every snapshot.
  if (s.device) {
    write_device(w, *s.device);
  } else {
    w.null();
  }
  w.key("networkName").string(s.networkName);
  w.key("magicDnsSuffix").string(s.magicDnsSuffix);
  w.key("peers").begin_array();
  for (const auto& peer : s.peers) write_peer(w, peer);
  w.end_array();
  w.key("exitNodeId").string(s.exitNodeId);
  w.key("settings");
  if (s.settings) {
    write_settings(w, *s.settings);
  } else {
    w.null();
  }
  w.key("health");
  write_texts(w, s.health);
  w.key("conflict");
  write_optional_text(w, s.conflict);
  w.key("unattendedSupported").boolean(s.unattendedSupported);
  w.end_object();
  return w.take();
}

}  // namespace rurored::daemon
