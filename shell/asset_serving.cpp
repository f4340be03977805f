/*
 * Answers a page request with a packaged file and, for HTML, with a content security policy made
 * for that answer. The request is reduced to a plain path, a few candidate keys are tried in
 * order, and the first file that loads is served. For HTML under a policy, nonce placeholders in
 * the text become fresh numbers and the same numbers go into the policy, so body and policy belong
 * together and must be sent as a pair.
 */
#include "shell/asset_serving.hpp"

#include <sodium.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "shell/percent_decode.hpp"

namespace rurored::shell {
namespace {

using Directive = std::pair<std::string, std::vector<std::string>>;

// Runs of separators count as one and no empty word is produced, so a blank text gives an empty
// list.
std::vector<std::string> split_spaces(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n') ++j;
    if (j > i) words.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  // The bound includes the end, so a policy ending in ';' takes one more round on an empty piece;
  // substr allows that start position, and the next start lies past the end.
  while (start <= policy.size()) {
    auto end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    auto words = split_spaces(policy.substr(start, end - start));
    // Blank pieces are dropped: "img-src a;; font-src b" gives two directives.
    if (!words.empty()) {
      auto name = std::move(words.front());
      words.erase(words.begin());
      directives.emplace_back(std::move(name), std::move(words));
    }
    start = end + 1;
  }
  return directives;
}

// Replaces every `placeholder` in `html` with a fresh number; answers the numbers.
std::vector<std::uint64_t> replace_nonces(std::string& html, std::string_view placeholder,
                                          const std::function<std::uint64_t()>& next_nonce) {
  std::vector<std::uint64_t> nonces;
  std::size_t at = 0;
  while ((at = html.find(placeholder, at)) != std::string::npos) {
    // Each occurrence gets its own number, so the list is as long as the count of placeholders
    // replaced.
    nonces.push_back(next_nonce());
    const auto text = std::to_string(nonces.back());
    html.replace(at, placeholder.size(), text);
    // Continues behind the inserted number, whose length may differ from the placeholder's.
    at += text.size();
  }
  return nonces;
}

void extend_directive(std::vector<Directive>& directives, std::string_view name,
                      const std::vector<std::uint64_t>& nonces, std::span<const CspHash> hashes,
                      CspHash::Kind kind) {
  const bool any_hash = std::ranges::any_of(hashes, [&](const auto& h) { return h.kind == kind; });
  // With nothing to add, the policy stays as written. Creating the directive anyway would put
  // 'self' alone in place of what default-src grants this kind.
  if (nonces.empty() && !any_hash) return;
  // Only the first directive of the name is extended; under CSP later duplicates are ignored
  // anyway.
  auto it = std::ranges::find_if(directives, [&](const auto& d) { return d.first == name; });
  if (it == directives.end()) {
    directives.emplace_back(std::string(name), std::vector<std::string>{});
    it = std::prev(directives.end());
  }
  auto& sources = it->second;
  if (std::ranges::find(sources, "'self'") == sources.end()) sources.emplace_back("'self'");
  for (const auto n : nonces) sources.push_back("'nonce-" + std::to_string(n) + "'");
  for (const auto& h : hashes) {
    if (h.kind == kind) sources.emplace_back(h.source);
  }
}

// 64 bits from the system's cryptographic generator: a page's nonces must not be guessable from
// the ones served before.
std::uint64_t random_nonce() {
  // A function-local static runs sodium_init once, before the first bytes are drawn, even when
  // several threads arrive together.
  [[maybe_unused]] static const bool ready = sodium_init() >= 0;
  std::uint64_t nonce = 0;
  randombytes_buf(&nonce, sizeof nonce);
  return nonce;
}

}  // namespace

// Percent escapes are resolved before the text is treated as UTF-8, since one character may span
// several: %C3%A9 is a single letter only once both bytes are there.
std::string percent_decode_lossy(std::string_view text) {
  return utf8::lossy(percent_decode(text));
}

std::string request_path(std::string_view uri) {
  // The query and fragment go before decoding, so an escaped %3F stays part of the path.
  // "/docs/a%20b/?q=1" ends as "docs/a b".
  uri = uri.substr(0, uri.find_first_of("?#"));
  if (const auto scheme = uri.find("://"); scheme != std::string_view::npos) {
    // The search starts behind "://"; an address with a host but no path becomes empty and so
    // means index.html.
    const auto slash = uri.find('/', scheme + 3);
    uri = slash == std::string_view::npos ? std::string_view{} : uri.substr(slash);
  }
  // Drops one slash only; a bare "/" becomes empty and is answered with index.html below.
  if (uri.ends_with('/')) uri.remove_suffix(1);
  auto path = percent_decode_lossy(uri);
  if (path.empty()) return "index.html";
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

std::string content_type(std::string_view key, std::string_view body) {
  // Looks for the last dot in the whole key, so "/v1.2/app" yields "2/app", which matches nothing
  // and leaves the choice to the body.
  const auto dot = key.rfind('.');
  const auto ext = dot == std::string_view::npos ? std::string_view{} : key.substr(dot + 1);
  if (ext == "html" || ext == "htm") return "text/html";
  if (ext == "css") return "text/css";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "json") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "woff2") return "font/woff2";
  if (ext == "txt") return "text/plain";
  // Without a known extension, a body that reads as markup is a document.
  if (body.starts_with("<!DOCTYPE html") || body.starts_with("<!doctype html")) return "text/html";
  return "application/octet-stream";
}

std::string apply_policy(std::string_view policy, std::string& html,
                         std::span<const CspHash> hashes,
                         const std::function<std::uint64_t()>& next_nonce) {
  // Rewrites `html` in place while building the header. Scripts and styles are handled separately,
  // so a script's nonce does not end up in style-src.
  auto directives = parse_policy(policy);
  const auto script_nonces = replace_nonces(html, SCRIPT_NONCE_PLACEHOLDER, next_nonce);
  extend_directive(directives, "script-src", script_nonces, hashes, CspHash::Kind::script);
  const auto style_nonces = replace_nonces(html, STYLE_NONCE_PLACEHOLDER, next_nonce);
  extend_directive(directives, "style-src", style_nonces, hashes, CspHash::Kind::style);
  std::string header;
  for (const auto& [name, sources] : directives) {
    if (!header.empty()) header += "; ";
    // The header is rebuilt from the parsed parts, which evens out spacing: "script-src 'self'
    // 'nonce-5'; style-src 'self'".
    header += name;
    for (const auto& s : sources) header += " " + s;
  }
  return header;
}

AssetAnswer serve_asset(const AssetProvider& assets, std::string_view uri_or_path,
                        std::optional<std::string_view> policy) {
  const auto path = request_path(uri_or_path);
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html". The last
  // lets the page handle paths of its own, but also means a missing script is answered with the
  // page and status 200.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                    "/index.html"};
  for (const auto& key : candidates) {
    auto bytes = assets.get(key);
    // A file whose stream does not decode is passed over like a missing one.
    if (!bytes) continue;
    AssetAnswer answer{.status = 200,
                       .content_type = content_type(key, *bytes),
                       .body = {},
                       .csp = {},
                       .headers = {}};
    if (key.ends_with(".html")) {
      // Only HTML is forced into valid UTF-8; doing that to an image or a font would corrupt it.
      auto html = utf8::lossy(*bytes);
      // Without a policy the placeholders stay in the text and no nonces are drawn.
      if (policy) {
        const auto hashes = assets.policy_hashes(key);
        answer.csp = apply_policy(*policy, html, hashes, random_nonce);
      }
      answer.body = std::move(html);
    } else {
      answer.body = std::move(*bytes);
    }
    return answer;
  }
  // Reached only when "/index.html" does not load either.
  return AssetAnswer{.status = 500,
                     .content_type = "text/plain",
                     .body = "asset not found: " + path,
                     .csp = std::nullopt,
                     .headers = {}};
}

}  // namespace rurored::shell
