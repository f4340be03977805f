#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace rurored::shell {

// A semantic version (semver.org 2.0.0): numbers, optional pre-release and build texts.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release{};  // without the leading "-"; empty when none
  std::string build{};        // without the leading "+"; empty when none

  // The version written out: "0.1.6", "1.0.0-rc.1+abc".
  [[nodiscard]] std::string to_string() const;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; numbers without leading zeros. The error names the
// text.
[[nodiscard]] std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace rurored::shell
