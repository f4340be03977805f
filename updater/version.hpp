#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace rurored::updater {

// A semantic version (semver.org 2.0.0): numbers, pre-release identifiers, build metadata.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::string build;                     // after "+"; plays no part in precedence
};

// Reads "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; a leading "v" is allowed, as release manifests often
// carry one.
[[nodiscard]] std::expected<Version, std::string> parse_version(std::string_view text);

// Precedence by semver rule 11: numbers, then a release above its pre-releases, then the
// pre-release identifiers one by one (numeric below alphanumeric, fewer below more).
[[nodiscard]] std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace rurored::updater
