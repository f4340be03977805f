#include "app/daemon/snapshot.hpp"

#include <charconv>

#include "localapi/text.hpp"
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

// A hand-written writer: the snapshot of a large network is serialized on every change, and
// the output must be byte-exact (keys in order, null for absent values, compact).
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  // Opens an object or array; `close` ends it.
  void open(char bracket) {
    out_ += bracket;
    first_ = true;
  }
  void close(char bracket) {
    out_ += bracket;
    first_ = false;
  }
  // The separator and "key": of the next member.
  void key(std::string_view name) {
    comma();
    out_ += '"';
    out_ += name;  // keys are plain ASCII
    out_ += "\":";
    first_ = true;  // the value that follows needs no comma
  }
  void element() { comma(); }

  void string(std::string_view text) {
    first_ = false;
    if (localapi::is_utf8(text)) {
      escape(text);
    } else {
      escape(localapi::from_utf8_lossy(text));
    }
  }
  void boolean(bool value) {
    first_ = false;
    out_ += value ? "true" : "false";
  }
  void null() {
    first_ = false;
    out_ += "null";
  }
  void integer(std::int64_t value) {
    first_ = false;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
  }
  void instant(const localapi::types::Instant& value) {
    first_ = false;
    out_ += '"';
    out_ += localapi::types::format_rfc3339_utc(value);  // digits, '-', ':', 'T', '.', 'Z'
    out_ += '"';
  }

  void optional_string(const std::optional<std::string>& text) {
    if (text) {
      string(*text);
    } else {
      null();
    }
  }
  void optional_instant(const std::optional<localapi::types::Instant>& value) {
    if (value) {
      instant(*value);
    } else {
      null();
    }
  }
  void strings(const std::vector<std::string>& texts) {
    open('[');
    for (const auto& text : texts) {
      element();
      string(text);
    }
    close(']');
  }

 private:
  void comma() {
    if (!first_) out_ += ',';
    first_ = false;
  }

  // Only the quote, the backslash and control characters are escaped.
  void escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_ += '"';
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out_.append(text.substr(plain, i - plain));
      plain = i + 1;
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\b':
          out_ += "\\b";
          break;
        case '\f':
          out_ += "\\f";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        default:
          out_ += "\\u00";
          out_ += kHex[c >> 4];
          out_ += kHex[c & 0xF];
      }
    }
    out_.append(text.substr(plain));
    out_ += '"';
  }

  std::string& out_;
  bool first_ = true;
};

void write_device(JsonWriter& w, const Device& device) {
  w.open('{');
  w.key("name");
  w.string(device.name);
  w.key("dnsName");
  w.string(device.dnsName);
  w.key("ips");
  w.strings(device.ips);
  w.key("os");
  w.string(device.os);
  w.key("keyExpiry");
  w.optional_instant(device.keyExpiry);
  w.key("keyExpiryDays");
  if (device.keyExpiryDays) {
    w.integer(*device.keyExpiryDays);
  } else {
    w.null();
  }
  w.close('}');
}

void write_peer(JsonWriter& w, const Peer& peer) {
  w.open('{');
  w.key("id");
  w.string(peer.id);
  w.key("name");
  w.string(peer.name);
  w.key("dnsName");
  w.string(peer.dnsName);
  w.key("ips");
  w.strings(peer.ips);
  w.key("os");
  w.string(peer.os);
  w.key("online");
  w.boolean(peer.online);
  w.key("exitNode");
  w.boolean(peer.exitNode);
  w.key("exitNodeOption");
  w.boolean(peer.exitNodeOption);
  w.key("lastSeen");
  w.optional_instant(peer.lastSeen);
  w.key("owner");
  w.string(peer.owner);
  w.close('}');
}

void write_settings(JsonWriter& w, const Settings& settings) {
  w.open('{');
  w.key("controlUrl");
  w.string(settings.controlUrl);
  w.key("controlUrlForeign");
  w.boolean(settings.controlUrlForeign);
  w.key("unattended");
  w.boolean(settings.unattended);
  w.key("acceptRoutes");
  w.boolean(settings.acceptRoutes);
  w.key("magicDns");
  w.boolean(settings.magicDns);
  w.key("wantRunning");
  w.boolean(settings.wantRunning);
  w.close('}');
}

}  // namespace

std::string to_json_text(const Snapshot& s) {
  std::string out;
  // About 300 bytes per peer; one allocation for the common case.
  out.reserve(512 + s.peers.size() * 320);
  JsonWriter w(out);
  w.open('{');
  w.key("reachable");
  w.boolean(s.reachable);
  w.key("state");
  w.string(to_string(s.state));
  w.key("backendState");
  w.string(s.backendState);
  w.key("error");
  w.optional_string(s.error);
  w.key("socket");
  w.string(s.socket);
  w.key("version");
  w.string(s.version);
  w.key("device");
  if (s.device) {
    write_device(w, *s.device);
  } else {
    w.null();
  }
  w.key("networkName");
  w.string(s.networkName);
  w.key("magicDnsSuffix");
  w.string(s.magicDnsSuffix);
  w.key("peers");
  w.open('[');
  for (const auto& peer : s.peers) {
    w.element();
    write_peer(w, peer);
  }
  w.close(']');
  w.key("exitNodeId");
  w.string(s.exitNodeId);
  w.key("settings");
  if (s.settings) {
    write_settings(w, *s.settings);
  } else {
    w.null();
  }
  w.key("health");
  w.strings(s.health);
  w.key("conflict");
  w.optional_string(s.conflict);
  w.key("unattendedSupported");
  w.boolean(s.unattendedSupported);
  w.close('}');
  return out;
}

}  // namespace rurored::daemon
