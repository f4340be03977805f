#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updater/package_kind.hpp"

namespace rurored::updater {

// What a release manifest offers this platform.
struct Release {
  std::string version;  // as the manifest spells it
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // the package
  std::string signature;  // base64 text of its minisign signature file
};

// The target names tried for a package kind, in order: "linux-x86_64-{kind}", "linux-x86_64".
[[nodiscard]] std::vector<std::string> target_names(PackageKind kind);

// Reads a release manifest (JSON): "version" (or "name"), optional "notes" and "pub_date", and
// "url" with "signature" from the first of `targets` under "platforms" that has both, else from
// the top level.
[[nodiscard]] std::expected<Release, std::string> read_manifest(
    std::string_view body, std::span<const std::string> targets);

}  // namespace rurored::updater
