/*
 * Fills the placeholders of an endpoint URL and tests whether a URL is https with something where
 * the host belongs. The expansion goes through the template once from left to right, copying plain
 * characters and encoding the values it puts in.
 */
#include "updater/endpoint.hpp"

#include <cctype>
#include <utility>

namespace rurored::updater {
namespace {

// RFC 3986 section 2.3: unreserved characters pass, every other byte is percent-encoded.
std::string percent_encode(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because isalnum is undefined for negative values and the shift below must give an
  // index from 0 to 15. The byte 0xC3 becomes "%C3".
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string expand_endpoint(std::string_view url, const EndpointValues& values) {
  const std::pair<std::string_view, std::string_view> placeholders[] = {
      {"{{current_version}}", values.current_version},
      {"{{target}}", values.target},
      {"{{arch}}", values.arch},
      {"{{bundle_type}}", values.bundle_type},
  };
  std::string out;
  while (!url.empty()) {
    bool replaced = false;
    // A value goes straight to `out` and is never scanned again, so a value that itself reads
    // "{{arch}}" is not expanded. An unknown placeholder is copied as it stands.
    for (const auto& [name, value] : placeholders) {
      if (url.starts_with(name)) {
        out += percent_encode(value);
        url.remove_prefix(name.size());
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out += url.front();
      url.remove_prefix(1);
    }
  }
  return out;
}

bool is_https_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  const char first = url[scheme.size()];
  return first != '/' && first != '?' && first != '#';
}

}  // namespace rurored::updater
