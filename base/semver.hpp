#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace rurored::semver {

// A semantic version (semver.org 2.0.0): numbers, pre-release identifiers, build metadata.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release{};  // the dot-separated identifiers after "-"
  std::string build{};                     // after "+"; plays no part in precedence

  // The version written out: "0.1.6", "1.0.0-rc.1+abc".
  [[nodiscard]] std::string to_string() const;
  friend bool operator==(const Version&, const Version&) = default;
};

// Reads "MAJOR.MINOR.PATCH[-PRE][+BUILD]": numbers and numeric identifiers without leading
// zeros, identifiers of [0-9A-Za-z-]. The error names the text (its first 64 bytes).
[[nodiscard]] std::expected<Version, std::string> parse(std::string_view text);

// Precedence by semver rule 11: numbers, then a release above its pre-releases, then the
// pre-release identifiers one by one (numeric below alphanumeric, fewer below more).
[[nodiscard]] std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace rurored::semver
