/*
 * Answers local API requests from JSON held in memory. DaemonState::handle looks for a scripted
 * failure first, then picks a handler by endpoint and method; the handlers get references to the
 * stored status or prefs, so a change made by one request is seen by the next. Each returns a
 * Reply that still has to be framed and sent, and its notices still have to be published. Nothing
 * here locks, so calls on the same state must not overlap.
 */
#include "tests/support/daemon_state.hpp"

#include <string_view>

namespace rurored::testd {
namespace {

using nlohmann::json;

constexpr std::string_view kPrefix = "/localapi/v0/";

Reply ok(json body) {
  return {200, std::move(body), false, {}};
}
Reply no_content() {
  return {204, std::nullopt, false, {}};
}

Reply wrong_method(std::string_view wanted) {
  return error_reply(405, "want " + std::string(wanted));
}

// Compares whole pairs between "&" signs, without percent-decoding: "a=1&peers=false" has the pair
// "peers=false", while "xpeers=false" does not.
bool has_query_pair(std::string_view query, std::string_view pair) {
  while (!query.empty()) {
    const auto end = query.find('&');
    if (query.substr(0, end) == pair) return true;
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return false;
}

std::optional<json> parse_object(std::string_view text) {
  // The last argument turns parse exceptions off; bad text comes back as a discarded value, which
  // the next line rejects along with arrays, numbers and the like.
  auto value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

Reply get_status(const json& status, std::string_view query) {
  // Works on a copy, so leaving out the peers for one request does not remove them from the stored
  // status.
  auto answer = status;
  if (has_query_pair(query, "peers=false") && answer.is_object()) answer.erase("Peer");
  return ok(std::move(answer));
}

// Only members whose "<key>Set" is true change; the rest of the patch is ignored.
Reply patch_prefs(json& prefs, std::string_view body) {
  const auto patch = parse_object(body);
  if (!patch) return error_reply(400, "prefs patch is not a JSON object");
  if (!prefs.is_object()) return error_reply(500, "scripted prefs are not an object");
  for (const auto& [key, value] : patch->items()) {
    // Only a real JSON true counts, not 1 or "true". For "HostnameSet": true the last three
    // letters are cut off and "Hostname" is looked up in the patch.
    if (!key.ends_with("Set") || value != json(true)) continue;
    const auto field = key.substr(0, key.size() - 3);
    // A flag without its matching member changes nothing, rather than storing null.
    if (const auto it = patch->find(field); it != patch->end()) prefs[field] = *it;
  }
  return ok(prefs);
}

// Unlike patch_prefs, this needs no "Set" flags: each member of UpdatePrefs overwrites the stored
// one, and the others stay. Without an UpdatePrefs object the prefs are left alone.
Reply start(json& prefs, std::string_view body) {
  const auto options = parse_object(body);
  if (!options) return error_reply(400, "start options are not a JSON object");
  const auto update = options->find("UpdatePrefs");
  if (update != options->end() && update->is_object()) {
    // Indexing by key throws on a JSON array or string, so prefs of another type are replaced
    // first.
    if (!prefs.is_object()) prefs = json::object();
    for (const auto& [key, value] : update->items()) prefs[key] = value;
  }
  return ok(json::object());
}

Reply login_interactive(json& status, const std::string& login_url) {
  auto reply = no_content();
  if (login_url.empty()) return reply;
  // The URL goes out two ways: in the status, for later polls, and as a notice for stream
  // subscribers. The request itself gets only a 204.
  if (status.is_object()) status["AuthURL"] = login_url;
  reply.notices.push_back({{"BrowseToURL", login_url}});
  return reply;
}

Reply logout(json& status) {
  if (status.is_object()) status["BackendState"] = "NeedsLogin";
  return no_content();
}

}  // namespace

json default_status() {
  return {{"Version", "1.0.0-test"}, {"BackendState", "NeedsLogin"},
          {"AuthURL", ""},           {"TailscaleIPs", nullptr},
          {"Self", nullptr},         {"Peer", nullptr},
          {"User", nullptr}};
}

json default_prefs() {
  return {{"ControlURL", ""},    {"RouteAll", false},
          {"ExitNodeID", ""},    {"ExitNodeAllowLanAccess", false},
          {"CorpDNS", true},     {"WantRunning", false},
          {"LoggedOut", true},   {"Hostname", "testd"},
          {"ForceDaemon", false}};
}

Reply error_reply(int status, std::string text) {
  return {status, json{{"error", std::move(text)}}, false, {}};
}

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Reply DaemonState::handle(const Request& request) {
  const auto path = request.path();
  // Comes before the prefix and method checks, so a failure can be scripted for any path, and the
  // handler it replaces changes no state.
  if (const auto failure = failures.find(std::string(path)); failure != failures.end()) {
    return error_reply(failure->second.status, failure->second.error);
  }
  const auto& method = request.method;
  if (!path.starts_with(kPrefix)) return error_reply(404, "not found: " + std::string(path));
  // The rest must match an endpoint exactly: "/localapi/v0/prefs" gives "prefs", but a trailing
  // slash ends in the 404 below.
  const auto endpoint = path.substr(kPrefix.size());
  if (endpoint == "status") {
    return method == "GET" ? get_status(status, request.query()) : wrong_method("GET");
  }
  if (endpoint == "prefs") {
    if (method == "GET") return ok(prefs);
    if (method == "PATCH") return patch_prefs(prefs, request.body);
    return wrong_method("GET or PATCH");
  }
  if (endpoint == "start")
    return method == "POST" ? start(prefs, request.body) : wrong_method("POST");
  if (endpoint == "login-interactive") {
    return method == "POST" ? login_interactive(status, login_url) : wrong_method("POST");
  }
  if (endpoint == "logout") return method == "POST" ? logout(status) : wrong_method("POST");
  if (endpoint == "watch-ipn-bus") {
    if (method != "GET") return wrong_method("GET");
    // Only marks the reply as a stream; keeping the connection open and feeding it is up to the
    // caller.
    return {200, std::nullopt, true, {}};
  }
  return error_reply(404, "not found: " + std::string(path));
}

}  // namespace rurored::testd
