#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/request.hpp"

namespace rurored::testd {

// An endpoint made to fail: every request to its path gets `status` and {"error": error}.
struct Failure {
  int status = 500;
  std::string error;
};

// The daemon's answer to one request, before framing.
struct Reply {
  int status = 200;
  std::optional<nlohmann::json> body;   // none: an answer without body (204)
  bool stream = false;                  // the notification stream: keep the answer open
  std::vector<nlohmann::json> notices;  // to publish to the stream's subscribers
};

[[nodiscard]] nlohmann::json default_status();
[[nodiscard]] nlohmann::json default_prefs();

// The scripted daemon behind the local API. Plain data; the owner locks around it.
struct DaemonState {
  nlohmann::json status = default_status();
  nlohmann::json prefs = default_prefs();
  std::string login_url;                    // empty: a sign-in hands out no URL
  std::map<std::string, Failure> failures;  // by path, without the query

  // Answers one request and applies what it changes.
  [[nodiscard]] Reply handle(const Request& request);
};

// {"error": text}
[[nodiscard]] Reply error_reply(int status, std::string text);

// Compact JSON text; invalid UTF-8 in strings is replaced rather than thrown on.
[[nodiscard]] std::string dump(const nlohmann::json& value);

}  // namespace rurored::testd
