#pragma once

#include <string>
#include <string_view>

namespace rurored::updater {

// The values put in place of the endpoint placeholders.
struct EndpointValues {
  std::string_view current_version;  // {{current_version}}
  std::string_view target;           // {{target}}: the operating system, "linux"
  std::string_view arch;             // {{arch}}: "x86_64"
  std::string_view bundle_type;      // {{bundle_type}}: the package kind
};

// `url` with every placeholder replaced, each value percent-encoded outside the unreserved set
// so that no value can change the URL's structure.
[[nodiscard]] std::string expand_endpoint(std::string_view url, const EndpointValues& values);

// Whether `url` is an https URL with a host (scheme compared without case).
[[nodiscard]] bool is_https_url(std::string_view url);

}  // namespace rurored::updater
