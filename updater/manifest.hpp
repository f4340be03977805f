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
  // The package and the base64 text of its minisign signature file; both empty when the
  // manifest offers no package for the targets asked for.
  std::string url;
  std::string signature;

  [[nodiscard]] bool has_package() const { return !url.empty(); }
};

// The target names tried for a package kind, in order: "linux-x86_64-{kind}", "linux-x86_64".
[[nodiscard]] std::vector<std::string> target_names(PackageKind kind);

// Reads a release manifest (JSON): "version" (or "name"), optional "notes" and "pub_date", and
// "url" (not empty) with "signature" from the first of `targets` under "platforms" that has both,
// else from the top level, else none.
[[nodiscard]] std::expected<Release, std::string> read_manifest(
    std::string_view body, std::span<const std::string> targets);

// The error of a newer release without a package for `targets`.
[[nodiscard]] std::string no_package_text(std::span<const std::string> targets);

}  // namespace rurored::updater
