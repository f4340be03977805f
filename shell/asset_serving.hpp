#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/asset_provider.hpp"

namespace rurored::shell {

// What one of the webview's own schemes answers to a request: the application's origin with a
// packaged file, or the command channel with a command's result.
struct AssetAnswer {
  int status = 200;
  std::string content_type{};
  std::string body{};
  // The Content-Security-Policy header; HTML answers only.
  std::optional<std::string> csp{};
  // Further headers, each name with its value: the command channel's cross-origin headers.
  std::vector<std::pair<std::string, std::string>> headers{};
};

// Placeholders the shell replaces in an HTML document with a fresh nonce each.
inline constexpr std::string_view SCRIPT_NONCE_PLACEHOLDER = "__RURORED_SCRIPT_NONCE__";
inline constexpr std::string_view STYLE_NONCE_PLACEHOLDER = "__RURORED_STYLE_NONCE__";

// Answers a request to the application's origin from the packaged files. `uri_or_path` is the
// whole URI ("app://localhost/assets/x.js?v=1") or its path. An HTML answer carries `policy`
// extended by the file's hashes and nonces; a path that names no file is answered with the
// document; only a missing document is an error (500, "asset not found: {path}").
[[nodiscard]] AssetAnswer serve_asset(const AssetProvider& assets, std::string_view uri_or_path,
                                      std::optional<std::string_view> policy);

// --- The steps of serve_asset, for tests.

// The request's path without query, fragment, origin, one trailing and one leading "/",
// percent-decoded (invalid UTF-8 becomes U+FFFD); "index.html" when empty.
[[nodiscard]] std::string request_path(std::string_view uri_or_path);

// Percent-decodes `text`; a "%" without two hex digits stays as it is. Bytes that do not form
// UTF-8 become U+FFFD.
[[nodiscard]] std::string percent_decode_lossy(std::string_view text);

// The content type of the file `key` with bytes `body`.
[[nodiscard]] std::string content_type(std::string_view key, std::string_view body);

// Replaces nonce placeholders in `html` with numbers from `next_nonce` and answers `policy` with
// the nonces and `hashes` added to "script-src" and "style-src".
[[nodiscard]] std::string apply_policy(std::string_view policy, std::string& html,
                                       std::span<const CspHash> hashes,
                                       const std::function<std::uint64_t()>& next_nonce);

}  // namespace rurored::shell
